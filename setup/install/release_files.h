// The files beside setup.exe checked against the manifest a release carries
// in setup.exe. Each file is opened once, through a handle that lets no one
// write, rename or delete it, hashed, and held while the installation runs;
// the engine reads that same handle, so what is installed is what was
// checked, and no name is opened a second time.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backup/stream.h"
#include "release/manifest.h"
#include "release/setup_text.h"

namespace setup::install {

// Between pieces of a long check: false stops it (the user ends the program).
using TGoOn = std::function<bool()>;

enum class TCheck {
  Matches,
  Differs,  // not the file the manifest names, or a file it does not name
  Missing,  // a first volume that is not there
  Stopped,
};

// setup.txt read whole through one handle: its captions when its sum is the
// one the manifest gives it; nullopt when it differs or the manifest names no
// setup.txt. Throws a backup::Exception when it cannot be opened or read.
std::optional<release::TSetupText> ReadCheckedSetupText(const std::string& path,
                                                        const release::TReleaseManifest& manifest);

class TReleaseVolumes {
 public:
  // manifest must be Present or Broken, and outlive this. first_volumes: the
  // archives' first volumes, which the installation reads whatever happens.
  TReleaseVolumes(const release::TReleaseManifest& manifest, std::string source_dir,
                  std::vector<std::string> first_volumes);

  // Checks every first volume, which must be there, and every other volume
  // the manifest names that is there now. Differs and Missing name the file
  // in Changed().
  TCheck CheckPresent(const TGoOn& go_on);

  // The volume at path in the source folder as the engine is to read it:
  // through the handle it was checked by, checked now if it was not yet (a
  // volume given later). Null, with why in check and the file in Changed(),
  // when it does not match or the check was stopped.
  std::unique_ptr<backup::TStream> Open(const std::string& path, const TGoOn& go_on, TCheck& check);

  // The size of a checked volume, by its bare name; 0 for one not checked.
  std::int64_t Size(const std::string& name);

  // The bare name of the file that differed or was missing.
  const std::string& Changed() const { return changed_; }

 private:
  TCheck CheckFile(const std::string& name, const TGoOn& go_on);
  // The held handle of a checked volume; null when it was not checked.
  backup::TFileStream* Held(const std::string& name);

  const release::TReleaseManifest& manifest_;
  std::string source_dir_;
  std::vector<std::string> first_volumes_;
  // Keyed by the name as the manifest spells it, so one file is one key
  // whatever case it was asked by.
  std::map<std::string, std::unique_ptr<backup::TFileStream>> held_;
  std::string changed_;
};

}  // namespace setup::install
