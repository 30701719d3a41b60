#include "install/startup.h"

#include <windows.h>

#include "backup/exceptions.h"
#include "backup/file_system.h"
#include "install/setup_text_file.h"
#include "platform/registry.h"
#include "texts/texts.h"

namespace setup::install {
namespace {

constexpr char kCurrentVersionKey[] = "Software\\Microsoft\\Windows\\CurrentVersion";

}  // namespace

TStartup ReadStartup(const std::string& source_dir) {
  TStartup startup;
  const std::string text_path = source_dir + "\\setup.txt";
  if (!backup::FileExists(text_path)) {
    startup.Failure = texts::kSetupTextMissing;
    return startup;
  }
  try {
    const TSetupText text = ReadSetupTextFile(text_path);
    startup.PackageName = text.Name;
    startup.PackageDescription = text.Description;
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
