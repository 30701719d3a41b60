// The few parts of a Windows program (PE file) setuparc reads and writes: its
// headers, its data directories, an RCDATA resource's bytes and the checksum
// field. Every offset and size read from the file is checked against the file
// before it is used, so any bytes at all are read safely.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace setuparc {

// A little-endian number of `size` bytes (1 to 4) at `at`; nullopt when the
// bytes end first.
std::optional<std::uint32_t> ReadLittleEndian(std::string_view bytes, std::size_t at,
                                              std::size_t size);

struct TPeHeaders {
  std::size_t OptionalAt = 0;     // the optional header's offset in the file
  std::size_t OptionalSize = 0;   // its size as the COFF header gives it
  bool Pe32Plus = false;          // 64-bit layout of the optional header
  std::uint32_t Directories = 0;  // NumberOfRvaAndSizes
  std::size_t SectionsAt = 0;     // the section table's offset
  std::uint32_t Sections = 0;     // NumberOfSections
};

// The headers when the bytes start as a PE program (MZ, the PE signature, a
// PE32 or PE32+ optional header whose directory count can be read); nullopt
// otherwise.
std::optional<TPeHeaders> ReadPeHeaders(std::string_view bytes);

// Where data directory `index` (address and size, 8 bytes) stands in the
// file; nullopt when the headers hold no such directory: beyond their count
// or past the end of the optional header. The 8 bytes may still lie past the
// end of a cut file.
std::optional<std::size_t> DataDirectoryAt(const TPeHeaders& headers, std::uint32_t index);

struct TFileSpan {
  std::size_t Offset = 0;
  std::size_t Size = 0;
};

// The bytes of the file the loader maps at [rva, rva + size): within the raw
// data of one section and within the file; nullopt when they are not.
std::optional<TFileSpan> FileSpanOfRva(std::string_view bytes, const TPeHeaders& headers,
                                       std::uint32_t rva, std::uint32_t size);

enum class TResourceFind {
  Found,
  NotAProgram,
  Missing,     // no resources, or none of this type and name
  Ambiguous,   // the name twice, or in more than one language
  Unreadable,  // the resource tree or the data lies outside the file
  // A directory on the way is not in the loader's order (named entries first,
  // ascending by ASCII name without regard to case, then 16-bit IDs
  // ascending), so the loader's search might find another entry.
  Unsorted,
};

struct TResource {
  TResourceFind Result = TResourceFind::NotAProgram;
  TFileSpan Span;  // the resource's bytes in the file, when Found
};

// The RCDATA resource `name` (ASCII, compared with the stored UTF-16 name
// exactly, as Windows compares the upper-case names resource compilers store),
// found as the loader finds it: the resource directory, type 10, the name,
// the language. Each directory on the way must be sorted as the loader's
// binary search needs it, so the one entry found here is the one it finds.
// The tree is walked three levels deep and no further, so no loop in it is
// followed.
TResource FindRcdataResource(std::string_view bytes, std::string_view name);

// The offset of the optional header's CheckSum field; nullopt when the
// optional header is too short to hold it.
std::optional<std::size_t> ChecksumAt(const TPeHeaders& headers);

// The PE checksum of the file as Windows computes it (CheckSumMappedFile):
// a 16-bit sum of its little-endian words with every carry folded back, the
// four bytes at checksum_at counted as zero, plus the file's length.
std::uint32_t PeChecksum(std::string_view bytes, std::size_t checksum_at);

// A program's bytes, read as ReadWholeFile reads them (a plain file only).
// Throws backup::EFOpenError or backup::EReadError naming the file when it
// cannot be read or is larger than any setup program (512 MiB).
std::string ReadProgramFile(const std::string& path);

// Writes the checksum into the headers of a program. False, with nothing
// changed, when the bytes are no PE program or have no checksum field.
bool UpdatePeChecksum(std::string& bytes);

}  // namespace setuparc
