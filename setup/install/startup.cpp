#include "install/startup.h"

#include <windows.h>

#include "backup/exceptions.h"
#include "backup/file_system.h"
#include "install/release_files.h"
#include "platform/registry.h"
#include "release/installation_layout.h"
#include "release/setup_text_file.h"
#include "texts/texts.h"

namespace setup::install {
namespace {

constexpr char kCurrentVersionKey[] = "Software\\Microsoft\\Windows\\CurrentVersion";

}  // namespace

TStartup ReadStartup(const std::string& source_dir, const release::TReleaseManifest& manifest) {
  TStartup startup;
  const std::string text_path = source_dir + "\\" + release::kSetupTextName;
  if (!backup::FileExists(text_path)) {
    startup.Failure = texts::kSetupTextMissing;
    return startup;
  }
  try {
    // A release's setup.txt must be the one it was made with.
    const std::optional<release::TSetupText> text =
        manifest.State == release::TReleaseManifest::TState::None
            ? std::optional<release::TSetupText>(release::ReadSetupTextFile(text_path))
            : ReadCheckedSetupText(text_path, manifest);
    if (!text) {
      startup.Failure = texts::kSetupTextBroken;
      return startup;
    }
    startup.PackageName = text->Name;
    startup.PackageDescription = text->Description;
  } catch (const backup::Exception&) {
    startup.Failure = texts::kSetupTextBroken;
    return startup;
  }
  const core::TUniqueKey key =
      platform::OpenOrCreateKey(HKEY_LOCAL_MACHINE, kCurrentVersionKey, KEY_WOW64_32KEY);
  startup.InstallBase = platform::ReadStringValue(key.get(), "ProgramFilesDir");
  return startup;
}

}  // namespace setup::install
