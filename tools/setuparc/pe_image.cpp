#include "pe_image.h"

#include <algorithm>

#include "whole_file.h"

namespace setuparc {
namespace {

constexpr std::size_t kPeOffsetAt = 0x3C;
constexpr std::size_t kCoffSize = 20;
constexpr std::uint32_t kPe32 = 0x10B;
constexpr std::uint32_t kPe32Plus = 0x20B;
constexpr std::size_t kDirectorySize = 8;
constexpr std::size_t kSectionSize = 40;
constexpr std::size_t kChecksumOffset = 64;  // the same in PE32 and PE32+
constexpr std::uint32_t kResourceDirectory = 2;
constexpr std::uint32_t kRcdataType = 10;
// In a resource directory entry, the high bit marks a name (not an ID) and a
// subdirectory (not a data entry).
constexpr std::uint32_t kHighBit = 0x80000000u;
constexpr std::size_t kResourceDirectorySize = 16;
constexpr std::size_t kResourceEntrySize = 8;
// Far beyond any setup program: a file larger is refused before it is read.
constexpr std::size_t kMaxProgramSize = std::size_t{512} << 20;

// One directory's entries that match, read within the resource tree; Count
// is how many matched (at most two are told apart), Data the first one's.
// Fault is Unreadable or Unsorted when the directory cannot be searched.
struct TEntryMatch {
  std::size_t Count = 0;
  std::uint32_t Data = 0;
  TResourceFind Fault = TResourceFind::Found;
};

// A stored name (a UTF-16 count and its units) as it lies in the tree;
// nullopt when it does not lie within it.
std::optional<std::string_view> StoredName(std::string_view tree, std::uint32_t at) {
  const std::optional<std::uint32_t> length = ReadLittleEndian(tree, at, 2);
  if (!length || tree.size() - at - 2 < std::size_t{*length} * 2) return std::nullopt;
  return tree.substr(std::size_t{at} + 2, std::size_t{*length} * 2);
}

// Whether every unit of a stored name is ASCII: outside it the loader's case
// table is not ours, so such a name has no order verify can vouch for.
bool IsAscii(std::string_view name) {
  for (std::size_t i = 0; i < name.size(); i += 2) {
    if (*ReadLittleEndian(name, i, 2) >= 0x80) return false;
  }
  return true;
}

// Whether ASCII stored name a sorts strictly before b as the loader compares
// them: both upper-cased, unit by unit, a name before those it begins.
bool SortsBefore(std::string_view a, std::string_view b) {
  const auto upper = [](std::uint32_t unit) {
    return unit >= 'a' && unit <= 'z' ? unit - ('a' - 'A') : unit;
  };
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); i += 2) {
    const std::uint32_t x = upper(*ReadLittleEndian(a, i, 2));
    const std::uint32_t y = upper(*ReadLittleEndian(b, i, 2));
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

// The loader binary-searches a directory: named entries first, ascending by
// name, then IDs ascending. A directory out of that order could lead it to
// another entry than the scan below finds, so such a directory is refused:
// Unsorted, or Unreadable when an entry or a name lies outside the tree.
TResourceFind CheckOrder(std::string_view tree, std::size_t first, std::uint32_t named,
                         std::uint32_t ids) {
  if (first > tree.size() ||
      (tree.size() - first) / kResourceEntrySize < std::size_t{named} + ids) {
    return TResourceFind::Unreadable;
  }
  std::optional<std::string_view> previous_name;
  std::optional<std::uint32_t> previous_id;
  // Names one directory stores never share bytes: more than the tree holds
  // is a damaged tree, and the comparisons stay within its size.
  std::size_t stored = 0;
  for (std::size_t i = 0; i < std::size_t{named} + ids; ++i) {
    const std::uint32_t id = *ReadLittleEndian(tree, first + i * kResourceEntrySize, 4);
    if (i < named) {
      if ((id & kHighBit) == 0) return TResourceFind::Unsorted;
      const std::optional<std::string_view> name = StoredName(tree, id & ~kHighBit);
      if (!name) return TResourceFind::Unreadable;
      stored += 2 + name->size();
      if (stored > tree.size()) return TResourceFind::Unreadable;
      if (!IsAscii(*name) || (previous_name && !SortsBefore(*previous_name, *name))) {
        return TResourceFind::Unsorted;
      }
      previous_name = name;
    } else {
      // An ID is 16 bits; the loader reads no more of the field.
      if (id > 0xFFFF) return TResourceFind::Unsorted;
      if (previous_id && *previous_id >= id) return TResourceFind::Unsorted;
      previous_id = id;
    }
  }
  return TResourceFind::Found;
}

template <typename Matches>
TEntryMatch MatchEntries(std::string_view tree, std::uint32_t directory, const Matches& matches) {
  TEntryMatch match;
  const std::optional<std::uint32_t> named = ReadLittleEndian(tree, directory + 12u, 2);
  const std::optional<std::uint32_t> ids = ReadLittleEndian(tree, directory + 14u, 2);
  if (!named || !ids) return {0, 0, TResourceFind::Unreadable};
  const std::size_t first = std::size_t{directory} + kResourceDirectorySize;
  match.Fault = CheckOrder(tree, first, *named, *ids);
  if (match.Fault != TResourceFind::Found) return match;
  for (std::size_t i = 0; i < std::size_t{*named} + *ids; ++i) {
    const std::size_t at = first + i * kResourceEntrySize;
    const std::optional<std::uint32_t> name = ReadLittleEndian(tree, at, 4);
    const std::optional<std::uint32_t> data = ReadLittleEndian(tree, at + 4, 4);
    if (!name || !data) return {0, 0, TResourceFind::Unreadable};
    const std::optional<bool> matched = matches(*name);
    if (!matched) return {0, 0, TResourceFind::Unreadable};
    if (!*matched) continue;
    if (match.Count++ == 0) match.Data = *data;
  }
  return match;
}

bool HoldsAt(std::string_view bytes, std::size_t at, std::string_view text) {
  return at <= bytes.size() && bytes.substr(at, text.size()) == text;
}

// Whether the stored name at `at` is `name`; nullopt when it lies outside
// the tree.
std::optional<bool> NameIs(std::string_view tree, std::uint32_t at, std::string_view name) {
  const std::optional<std::string_view> stored = StoredName(tree, at);
  if (!stored) return std::nullopt;
  if (stored->size() != 2 * name.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (*ReadLittleEndian(*stored, 2 * i, 2) != static_cast<unsigned char>(name[i])) return false;
  }
  return true;
}

}  // namespace

std::optional<std::uint32_t> ReadLittleEndian(std::string_view bytes, std::size_t at,
                                              std::size_t size) {
  if (at > bytes.size() || bytes.size() - at < size) return std::nullopt;
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < size; ++i) {
    value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  }
  return value;
}

std::optional<TPeHeaders> ReadPeHeaders(std::string_view bytes) {
  if (!HoldsAt(bytes, 0, "MZ")) return std::nullopt;
  const std::optional<std::uint32_t> pe = ReadLittleEndian(bytes, kPeOffsetAt, 4);
  if (!pe || !HoldsAt(bytes, *pe, std::string_view("PE\0\0", 4))) {
    return std::nullopt;
  }
  const std::size_t coff = std::size_t{*pe} + 4;
  TPeHeaders headers;
  headers.OptionalAt = coff + kCoffSize;
  const std::optional<std::uint32_t> sections = ReadLittleEndian(bytes, coff + 2, 2);
  const std::optional<std::uint32_t> optional_size = ReadLittleEndian(bytes, coff + 16, 2);
  const std::optional<std::uint32_t> magic = ReadLittleEndian(bytes, headers.OptionalAt, 2);
  if (!sections || !optional_size || !magic || (*magic != kPe32 && *magic != kPe32Plus)) {
    return std::nullopt;
  }
  headers.Pe32Plus = *magic == kPe32Plus;
  headers.OptionalSize = *optional_size;
  headers.Sections = *sections;
  headers.SectionsAt = headers.OptionalAt + headers.OptionalSize;
  // The directory count follows the fields whose size differs between PE32
  // and PE32+.
  const std::optional<std::uint32_t> directories =
      ReadLittleEndian(bytes, headers.OptionalAt + (headers.Pe32Plus ? 108 : 92), 4);
  if (!directories) return std::nullopt;
  headers.Directories = *directories;
  return headers;
}

std::optional<std::size_t> DataDirectoryAt(const TPeHeaders& headers, std::uint32_t index) {
  const std::size_t at =
      headers.OptionalAt + (headers.Pe32Plus ? 112 : 96) + std::size_t{index} * kDirectorySize;
  // A directory beyond the count or outside the optional header is no
  // directory at all, whatever bytes lie there.
  if (index >= headers.Directories || at + kDirectorySize > headers.SectionsAt) return std::nullopt;
  return at;
}

std::optional<TFileSpan> FileSpanOfRva(std::string_view bytes, const TPeHeaders& headers,
                                       std::uint32_t rva, std::uint32_t size) {
  for (std::uint32_t i = 0; i < headers.Sections; ++i) {
    const std::size_t at = headers.SectionsAt + i * kSectionSize;
    const std::optional<std::uint32_t> virtual_size = ReadLittleEndian(bytes, at + 8, 4);
    const std::optional<std::uint32_t> address = ReadLittleEndian(bytes, at + 12, 4);
    const std::optional<std::uint32_t> raw_size = ReadLittleEndian(bytes, at + 16, 4);
    const std::optional<std::uint32_t> raw_at = ReadLittleEndian(bytes, at + 20, 4);
    if (!virtual_size || !address || !raw_size || !raw_at) return std::nullopt;
    if (rva < *address) continue;
    const std::uint64_t into = std::uint64_t{rva} - *address;
    // The loader maps no more of the raw data than the section's size in
    // memory; a virtual size of 0 means the raw size.
    const std::uint64_t mapped =
        *virtual_size == 0 ? *raw_size : std::min<std::uint64_t>(*virtual_size, *raw_size);
    if (into > mapped || (into == mapped && size != 0)) continue;  // in a later section
    if (into + size > mapped) return std::nullopt;
    const std::uint64_t offset = std::uint64_t{*raw_at} + into;
    if (offset + size > bytes.size()) return std::nullopt;
    return TFileSpan{static_cast<std::size_t>(offset), size};
  }
  return std::nullopt;
}

TResource FindRcdataResource(std::string_view bytes, std::string_view name) {
  const std::optional<TPeHeaders> headers = ReadPeHeaders(bytes);
  if (!headers) return {TResourceFind::NotAProgram, {}};
  const std::optional<std::size_t> entry = DataDirectoryAt(*headers, kResourceDirectory);
  if (!entry) return {TResourceFind::Missing, {}};
  const std::optional<std::uint32_t> rva = ReadLittleEndian(bytes, *entry, 4);
  const std::optional<std::uint32_t> size = ReadLittleEndian(bytes, *entry + 4, 4);
  if (!rva || !size) return {TResourceFind::Unreadable, {}};
  if (*rva == 0 && *size == 0) return {TResourceFind::Missing, {}};
  const std::optional<TFileSpan> tree_span = FileSpanOfRva(bytes, *headers, *rva, *size);
  if (!tree_span) return {TResourceFind::Unreadable, {}};
  // Every offset in the tree counts from its start; none may leave it.
  const std::string_view tree = bytes.substr(tree_span->Offset, tree_span->Size);

  const auto descend = [&tree](const TEntryMatch& match, bool to_directory) -> TResourceFind {
    if (match.Fault != TResourceFind::Found) return match.Fault;
    if (match.Count == 0) return TResourceFind::Missing;
    if (match.Count > 1) return TResourceFind::Ambiguous;
    if (((match.Data & kHighBit) != 0) != to_directory) return TResourceFind::Unreadable;
    return TResourceFind::Found;
  };
  const TEntryMatch type = MatchEntries(
      tree, 0, [](std::uint32_t id) -> std::optional<bool> { return id == kRcdataType; });
  TResourceFind found = descend(type, true);
  if (found != TResourceFind::Found) return {found, {}};

  const TEntryMatch named = MatchEntries(tree, type.Data & ~kHighBit,
                                         [&tree, name](std::uint32_t id) -> std::optional<bool> {
                                           if ((id & kHighBit) == 0) return false;
                                           return NameIs(tree, id & ~kHighBit, name);
                                         });
  found = descend(named, true);
  if (found != TResourceFind::Found) return {found, {}};

  // Windows picks among languages by the user's; one that dist filled must
  // be the only one setup.exe can find.
  const TEntryMatch language = MatchEntries(
      tree, named.Data & ~kHighBit, [](std::uint32_t) -> std::optional<bool> { return true; });
  found = descend(language, false);
  if (found != TResourceFind::Found) return {found, {}};

  const std::optional<std::uint32_t> data_rva = ReadLittleEndian(tree, language.Data, 4);
  const std::optional<std::uint32_t> data_size = ReadLittleEndian(tree, language.Data + 4u, 4);
  if (!data_rva || !data_size) return {TResourceFind::Unreadable, {}};
  const std::optional<TFileSpan> data = FileSpanOfRva(bytes, *headers, *data_rva, *data_size);
  if (!data) return {TResourceFind::Unreadable, {}};
  return {TResourceFind::Found, *data};
}

std::optional<std::size_t> ChecksumAt(const TPeHeaders& headers) {
  if (headers.OptionalSize < kChecksumOffset + 4) return std::nullopt;
  return headers.OptionalAt + kChecksumOffset;
}

std::uint32_t PeChecksum(std::string_view bytes, std::size_t checksum_at) {
  std::uint64_t sum = 0;
  for (std::size_t at = 0; at < bytes.size(); at += 2) {
    std::uint32_t word = 0;
    for (std::size_t i = 0; i < 2 && at + i < bytes.size(); ++i) {
      const std::size_t byte = at + i;
      // Skipping the field's bytes is adding zero for them, wherever the
      // field falls among the words.
      if (byte >= checksum_at && byte - checksum_at < 4) continue;
      word |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[byte])) << (8 * i);
    }
    sum += word;
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<std::uint32_t>(sum + bytes.size());
}

std::string ReadProgramFile(const std::string& path) {
  return ReadWholeFile(path, kMaxProgramSize);
}

bool UpdatePeChecksum(std::string& bytes) {
  const std::optional<TPeHeaders> headers = ReadPeHeaders(bytes);
  if (!headers) return false;
  const std::optional<std::size_t> at = ChecksumAt(*headers);
  if (!at || *at + 4 > bytes.size()) return false;
  const std::uint32_t checksum = PeChecksum(bytes, *at);
  for (std::size_t i = 0; i < 4; ++i) bytes[*at + i] = static_cast<char>(checksum >> (8 * i));
  return true;
}

}  // namespace setuparc
