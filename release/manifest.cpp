/*
 * Fills and reads two spaces of fixed size: a text list of file sums, and a program behind a short
 * header. Each filler shares its constants with the matching reader, and both sides of the list
 * use the same checks on sums and names. The list closes with an end line and the header gives the
 * program's length, so the zero bytes that pad a space to its size are not taken for content. The
 * fillers return nullopt rather than cut anything short.
 */
#include "release/manifest.h"

#include <cstdio>
#include <unordered_set>

#include "backup/windows_names.h"

namespace release {
namespace {

constexpr std::string_view kHeaderLine = "Zemrid-1 release manifest 1\n";
constexpr std::string_view kEndLine = "end\n";
constexpr std::size_t kSumDigits = 64;
constexpr std::string_view kSeparator = "  ";
constexpr std::string_view kUninstallerTag = "KALDIR ";
// What the tag and the closing line feed leave of the header: 16 - 7 - 1 = 8 digits.
constexpr std::size_t kLengthDigits = kUninstallerHeaderSize - kUninstallerTag.size() - 1;
constexpr std::size_t kMaxUninstallerLength = 99'999'999;  // kLengthDigits of them
// Longer names are no file of a release.
constexpr std::size_t kMaxNameLength = 64;

bool IsSum(std::string_view text) {
  if (text.size() != kSumDigits) return false;
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

bool IsReleaseFileName(const std::string& name) {
  return !name.empty() && name.size() <= kMaxNameLength && backup::IsPlainName(name);
}

// The names met so far, as Windows folds them: one lookup per name, so a
// space full of lines costs the same per line as a short one.
class TNamesSeen {
 public:
  // False when the name was seen already.
  bool Add(const std::string& name) { return folded_.insert(backup::FoldedName(name)).second; }

 private:
  std::unordered_set<std::string> folded_;
};

// "<sum>  <name>" of one line without its end; false when it is not one.
bool ReadSumLine(std::string_view line, TNamesSeen& seen, TReleaseSum& sum) {
  // The shortest line has 64 + 2 + 1 = 67 characters; this check also keeps the substr calls below
  // in range.
  if (line.size() <= kSumDigits + kSeparator.size()) return false;
  if (!IsSum(line.substr(0, kSumDigits))) return false;
  if (line.substr(kSumDigits, kSeparator.size()) != kSeparator) return false;
  sum.Sha256 = std::string(line.substr(0, kSumDigits));
  sum.Name = std::string(line.substr(kSumDigits + kSeparator.size()));
  // sum is already filled in when this fails, so the caller must discard it on false.
  return IsReleaseFileName(sum.Name) && seen.Add(sum.Name);
}

}  // namespace

// Also null for a manifest the reader returned as None or Broken, since its Sums are empty; State
// tells these cases apart.
const TReleaseSum* TReleaseManifest::Find(const std::string& name) const {
  for (const TReleaseSum& sum : Sums) {
    if (backup::SameName(sum.Name, name)) return &sum;
  }
  return nullptr;
}

TReleaseManifest ReadReleaseManifest(std::string_view space) {
  TReleaseManifest manifest;
  // No build reserves more: a larger space is not one a build made.
  if (space.size() > kReleaseManifestSize) {
    manifest.State = TReleaseManifest::TState::Broken;
    return manifest;
  }
  if (space.substr(0, kHeaderLine.size()) != kHeaderLine) {
    // Anything but the build's own words is a space someone wrote into.
    if (!space.empty() && space.substr(0, std::string_view(kNoManifestLine).size()) !=
                              std::string_view(kNoManifestLine)) {
      manifest.State = TReleaseManifest::TState::Broken;
    }
    // State is still None here for an empty space or one that starts with the build's own line.
    return manifest;
  }
  manifest.State = TReleaseManifest::TState::Broken;
  TNamesSeen seen;
  std::size_t at = kHeaderLine.size();
  for (;;) {
    const std::size_t end = space.find('\n', at);
    if (end == std::string_view::npos) return {TReleaseManifest::TState::Broken, {}};
    const std::string_view line = space.substr(at, end - at);
    at = end + 1;
    // Reading stops at the end line, so the padding behind it is not examined.
    if (line == kEndLine.substr(0, kEndLine.size() - 1)) break;
    TReleaseSum sum;
    // A fresh result, so that sums read before the bad line don't reach the caller.
    if (!ReadSumLine(line, seen, sum)) return {TReleaseManifest::TState::Broken, {}};
    manifest.Sums.push_back(std::move(sum));
  }
  manifest.State = TReleaseManifest::TState::Present;
  return manifest;
}

std::optional<std::string> FilledReleaseManifest(const std::vector<TReleaseSum>& sums,
                                                 std::size_t size) {
  if (size > kReleaseManifestSize) return std::nullopt;
  std::string text(kHeaderLine);
  TNamesSeen seen;
  for (const TReleaseSum& sum : sums) {
    // A line feed inside a name would split its entry in two for the reader.
    if (!IsSum(sum.Sha256) || !IsReleaseFileName(sum.Name) || !seen.Add(sum.Name) ||
        sum.Name.find('\n') != std::string::npos) {
      return std::nullopt;
    }
    text += sum.Sha256;
    text += kSeparator;
    text += sum.Name;
    text += '\n';
  }
  text += kEndLine;
  // The end line has to fit as well, because the reader takes a list without one as Broken.
  if (text.size() > size) return std::nullopt;
  text.resize(size, '\0');
  return text;
}

std::optional<std::string_view> UninstallerInSpace(std::string_view space) {
  if (space.size() < kUninstallerHeaderSize) return std::nullopt;
  if (space.substr(0, kUninstallerTag.size()) != kUninstallerTag) return std::nullopt;
  if (space[kUninstallerHeaderSize - 1] != '\n') return std::nullopt;
  std::size_t length = 0;
  for (const char c : space.substr(kUninstallerTag.size(), kLengthDigits)) {
    if (c < '0' || c > '9') return std::nullopt;
    length = length * 10 + static_cast<std::size_t>(c - '0');
  }
  // Eight digits keep length at or below 99,999,999, and the first check ensures that this
  // subtraction can't wrap.
  if (length == 0 || length > space.size() - kUninstallerHeaderSize) return std::nullopt;
  // A view into space, not a copy: the caller must keep those bytes alive while using it.
  return space.substr(kUninstallerHeaderSize, length);
}

std::optional<std::string> FilledUninstallerSpace(std::string_view program, std::size_t size) {
  if (program.empty() || program.size() > kMaxUninstallerLength || size < kUninstallerHeaderSize ||
      program.size() > size - kUninstallerHeaderSize) {
    return std::nullopt;
  }
  // One byte more than the header for snprintf's final null, which is not copied into space. A
  // program of 1234 bytes gets "KALDIR 00001234" and a line feed, 16 bytes in all.
  char header[kUninstallerHeaderSize + 1];
  std::snprintf(header, sizeof header, "%.*s%0*zu\n", static_cast<int>(kUninstallerTag.size()),
                kUninstallerTag.data(), static_cast<int>(kLengthDigits), program.size());
  std::string space(header, kUninstallerHeaderSize);
  space += program;
  space.resize(size, '\0');
  return space;
}

}  // namespace release
