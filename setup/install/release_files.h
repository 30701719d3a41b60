// The files beside setup.exe checked against the manifest a release carries
// in setup.exe. Each file is hashed through a handle that lets no one write,
// rename or delete it, and that handle is held while the installation runs,
// so what the engine reads afterwards by name is what was hashed.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backup/stream.h"
#include "install/release_manifest.h"
#include "install/setup_text.h"

namespace setup::install {

// Between pieces of a long check: false stops it (the user ends the program).
using TGoOn = std::function<bool()>;

enum class TCheck { Matches, Differs, Stopped };

// setup.txt read whole through one handle: its captions when its sum is the
// one the manifest gives it; nullopt when it differs or the manifest names no
// setup.txt. Throws a backup::Exception when it cannot be opened or read.
std::optional<TSetupText> ReadCheckedSetupText(const std::string& path,
                                               const TReleaseManifest& manifest);

class TReleaseVolumes {
 public:
  // manifest must be Present or Broken, and outlive this. first_volumes: the
  // archives' first volumes, which the engine opens unasked.
  TReleaseVolumes(const TReleaseManifest& manifest, std::string source_dir,
                  std::vector<std::string> first_volumes);

  // Checks every first volume and every volume the manifest names that is in
  // the source folder now. Differs names the first that does not match in
  // Changed().
  TCheck CheckPresent(const TGoOn& go_on);
  // A volume given later, by its path in the source folder: checked unless it
  // was already. A file the manifest does not name differs.
  TCheck CheckGiven(const std::string& path, const TGoOn& go_on);

  // The bare name of the file that differed.
  const std::string& Changed() const { return changed_; }

 private:
  TCheck CheckFile(const std::string& name, const TGoOn& go_on);
  bool Checked(const std::string& name) const;

  const TReleaseManifest& manifest_;
  std::string source_dir_;
  std::vector<std::string> first_volumes_;
  std::vector<std::string> checked_;
  std::vector<std::unique_ptr<backup::TFileStream>> held_;
  std::string changed_;
};

}  // namespace setup::install
