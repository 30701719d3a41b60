#include "install/release_files.h"

#include <vector>

#include "backup/archive_reader.h"
#include "backup/exceptions.h"
#include "backup/file_system.h"
#include "backup/windows_names.h"
#include "platform/files.h"
#include "platform/sha256.h"
#include "release/installation_layout.h"

namespace setup::install {
namespace {

constexpr std::size_t kChunk = 1 << 20;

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

std::optional<release::TSetupText> ReadCheckedSetupText(const std::string& path,
                                                        const release::TReleaseManifest& manifest) {
  backup::TFileStream file(path, backup::TFileMode::fmOpenReadDenyWrite);
  std::string bytes(release::kMaxSetupTextSize + 1, '\0');
  std::size_t size = 0;
  while (size < bytes.size()) {
    const std::size_t n = file.Read(&bytes[size], bytes.size() - size);
    if (n == 0) break;
    size += n;
  }
  bytes.resize(size);
  const release::TReleaseSum* expected = manifest.Find(release::kSetupTextName);
  if (expected == nullptr || size > release::kMaxSetupTextSize) return std::nullopt;
  platform::TSha256 hash;
  hash.Update(bytes.data(), bytes.size());
  if (hash.FinalHex() != expected->Sha256) return std::nullopt;
  release::TLineReader reader(2);
  reader.Feed(bytes.data(), bytes.size());
  reader.Finish();
  return release::Captions(reader);
}

TReleaseVolumes::TReleaseVolumes(const release::TReleaseManifest& manifest, std::string source_dir,
                                 std::vector<std::string> first_volumes)
    : manifest_(manifest),
      source_dir_(std::move(source_dir)),
      first_volumes_(std::move(first_volumes)) {}

TCheck TReleaseVolumes::CheckPresent(const TGoOn& go_on) {
  if (manifest_.State != release::TReleaseManifest::TState::Present) {
    changed_ = release::kSetupTextName;
    return TCheck::Differs;
  }
  for (const std::string& name : first_volumes_) {
    // Nothing is written before both archives are known to be the release's.
    if (Held(name) == nullptr && !backup::FileExists(source_dir_ + "\\" + name)) {
      changed_ = name;
      return TCheck::Missing;
    }
    const TCheck check = CheckFile(name, go_on);
    if (check != TCheck::Matches) return check;
  }
  for (const release::TReleaseSum& sum : manifest_.Sums) {
    if (backup::SameName(sum.Name, release::kSetupTextName)) continue;
    // One missing now is asked for later, and checked when it is given.
    if (!backup::FileExists(source_dir_ + "\\" + sum.Name)) continue;
    const TCheck check = CheckFile(sum.Name, go_on);
    if (check != TCheck::Matches) return check;
  }
  return TCheck::Matches;
}

std::unique_ptr<backup::TStream> TReleaseVolumes::Open(const std::string& path, const TGoOn& go_on,
                                                       TCheck& check) {
  const std::string name = platform::LastName(path);
  check = CheckFile(name, go_on);
  if (check != TCheck::Matches) return nullptr;
  return std::make_unique<backup::TBorrowedStream>(*Held(name));
}

std::int64_t TReleaseVolumes::Size(const std::string& name) {
  backup::TFileStream* held = Held(name);
  return held != nullptr ? held->Size() : 0;
}

backup::TFileStream* TReleaseVolumes::Held(const std::string& name) {
  const release::TReleaseSum* sum = manifest_.Find(name);
  if (sum == nullptr) return nullptr;
  const auto found = held_.find(sum->Name);
  return found != held_.end() ? found->second.get() : nullptr;
}

TCheck TReleaseVolumes::CheckFile(const std::string& name, const TGoOn& go_on) {
  if (Held(name) != nullptr) return TCheck::Matches;
  const release::TReleaseSum* expected = manifest_.Find(name);
  if (expected == nullptr || backup::SameName(name, release::kSetupTextName)) {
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
  held_.emplace(expected->Name, std::move(file));
  return TCheck::Matches;
}

}  // namespace setup::install
