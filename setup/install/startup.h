// The start-up steps: what the window shows before the user can act.
#pragma once

#include <optional>
#include <string>

#include "release/manifest.h"

namespace setup::install {

struct TStartup {
  // The message to show when setup.txt is missing or cannot be read; the
  // program then ends, and nothing below is set.
  std::optional<std::string> Failure;
  std::string PackageName;         // line 1 of setup.txt
  std::string PackageDescription;  // line 2
  // The base folder offered: "ProgramFilesDir" as a 32-bit program sees it
  // (the product is one), empty when it cannot be read.
  std::string InstallBase;
};

// Reads source_dir\setup.txt and the program-files folder. The registry key is
// opened for full access and created when it is missing. With a manifest
// (Present or Broken), a setup.txt whose sum is not the manifest's is a
// problem file.
TStartup ReadStartup(const std::string& source_dir, const release::TReleaseManifest& manifest);

}  // namespace setup::install
