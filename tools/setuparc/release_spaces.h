// The two spaces a release's setup.exe keeps for dist (setup/install/
// release_manifest.h holds their formats): the manifest of the files beside
// setup.exe and the uninstaller. dist fills them; dist and verify check a
// release against them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pe_image.h"
#include "release/manifest.h"
#include "sha256.h"

namespace setuparc {

struct TReleaseSpaces {
  TFileSpan Manifest;
  TFileSpan Uninstaller;
};

// Both spaces in the program's bytes, or in why, in the publisher's words,
// what is wrong: a setup.exe of an older build has none, and one whose spaces
// cannot be told apart or lie outside the file is refused too.
std::optional<TReleaseSpaces> FindReleaseSpaces(std::string_view program, std::string& why);

// What does not match between a manifest and the release in sums' folder,
// each naming its file: a file read (setup.txt and every volume the archive
// scans read) that the manifest does not name, a named file that is missing
// or differs from its sum, and, when all_read says both archives were read
// whole, a named file nothing reads. Empty when they match.
std::vector<std::string> ManifestProblems(const release::TReleaseManifest& manifest,
                                          TFolderSums& sums,
                                          const std::vector<std::string>& files_read,
                                          bool all_read);

}  // namespace setuparc
