#include "install/release_files.h"

#include <vector>

#include "backup/exceptions.h"
#include "backup/file_system.h"
#include "backup/windows_names.h"
#include "platform/files.h"
#include "platform/sha256.h"
#include "texts/installation_layout.h"

namespace setup::install {
namespace {

constexpr std::size_t kChunk = 1 << 20;
// A setup.txt dist wrote is two lines; a larger one is no release's.
constexpr std::size_t kMaxSetupTextSize = 1 << 20;

// The file's sum, read from where the stream stands to its end; nullopt when
// go_on said stop.
std::optional<std::string> Sha256Of(backup::TFileStream& file, const TGoOn& go_on) {
  platform::TSha256 hash;
  std::vector<char> chunk(kChunk);
  for (;;) {
    if (!go_on()) return std::nullopt;
    const std::size_t n = file.Read(chunk.data(), chunk.size());
    if (n == 0) break;
    hash.Update(chunk.data(), n);
  }
  return hash.FinalHex();
}

}  // namespace

std::optional<TSetupText> ReadCheckedSetupText(const std::string& path,
                                               const TReleaseManifest& manifest) {
  backup::TFileStream file(path, backup::TFileMode::fmOpenReadDenyWrite);
  std::string bytes(kMaxSetupTextSize + 1, '\0');
  std::size_t size = 0;
  while (size < bytes.size()) {
    const std::size_t n = file.Read(&bytes[size], bytes.size() - size);
    if (n == 0) break;
    size += n;
  }
  bytes.resize(size);
  const TReleaseSum* expected = manifest.Find(kSetupTextName);
  if (expected == nullptr || size > kMaxSetupTextSize) return std::nullopt;
  platform::TSha256 hash;
  hash.Update(bytes.data(), bytes.size());
  if (hash.FinalHex() != expected->Sha256) return std::nullopt;
  TLineReader reader(2);
  reader.Feed(bytes.data(), bytes.size());
  reader.Finish();
  return Captions(reader);
}

TReleaseVolumes::TReleaseVolumes(const TReleaseManifest& manifest, std::string source_dir,
                                 std::vector<std::string> first_volumes)
    : manifest_(manifest),
      source_dir_(std::move(source_dir)),
      first_volumes_(std::move(first_volumes)) {}

TCheck TReleaseVolumes::CheckPresent(const TGoOn& go_on) {
  if (manifest_.State != TReleaseManifest::TState::Present) {
    changed_ = kSetupTextName;
    return TCheck::Differs;
  }
  std::vector<std::string> names = first_volumes_;
  for (const TReleaseSum& sum : manifest_.Sums) {
    if (!backup::SameName(sum.Name, kSetupTextName)) names.push_back(sum.Name);
  }
  for (const std::string& name : names) {
    // One missing now is asked for later; a missing first volume fails as ever.
    if (Checked(name) || !backup::FileExists(source_dir_ + "\\" + name)) continue;
    const TCheck check = CheckFile(name, go_on);
    if (check != TCheck::Matches) return check;
  }
  return TCheck::Matches;
}

TCheck TReleaseVolumes::CheckGiven(const std::string& path, const TGoOn& go_on) {
  const std::string name = platform::LastName(path);
  if (Checked(name)) return TCheck::Matches;
  return CheckFile(name, go_on);
}

bool TReleaseVolumes::Checked(const std::string& name) const {
  for (const std::string& checked : checked_) {
    if (backup::SameName(checked, name)) return true;
  }
  return false;
}

TCheck TReleaseVolumes::CheckFile(const std::string& name, const TGoOn& go_on) {
  const TReleaseSum* expected = manifest_.Find(name);
  if (expected == nullptr || backup::SameName(name, kSetupTextName)) {
    changed_ = name;
    return TCheck::Differs;
  }
  std::unique_ptr<backup::TFileStream> file;
  std::optional<std::string> sum;
  try {
    file = std::make_unique<backup::TFileStream>(source_dir_ + "\\" + name,
                                                 backup::TFileMode::fmOpenReadDenyWrite);
    sum = Sha256Of(*file, go_on);
    if (!sum) return TCheck::Stopped;
  } catch (const backup::Exception&) {
    // One that cannot be read, or that another program may write, cannot be
    // vouched for either.
    sum = std::string();
  }
  if (*sum != expected->Sha256) {
    changed_ = expected->Name;
    return TCheck::Differs;
  }
  held_.push_back(std::move(file));
  checked_.push_back(name);
  return TCheck::Matches;
}

}  // namespace setup::install
