#include "release_spaces.h"

#include <exception>
#include <filesystem>

#include "backup/file_system.h"
#include "backup/windows_names.h"
#include "commands.h"

namespace setuparc {
namespace {

namespace fs = std::filesystem;
using release::TReleaseManifest;
using release::TReleaseSum;

std::optional<TFileSpan> FindSpace(std::string_view program, const char* resource, const char* what,
                                   std::string& why) {
  const TResource found = FindRcdataResource(program, resource);
  const std::string named = std::string(what) + " (resource " + resource + ")";
  switch (found.Result) {
    case TResourceFind::Found:
      return found.Span;
    case TResourceFind::NotAProgram:
      why = "it is not a Windows program";
      break;
    case TResourceFind::Missing:
      why = "it has no space for " + named +
            ": it comes from an older build; give the setup.exe of this build";
      break;
    case TResourceFind::Ambiguous:
      why = "it has more than one " + named +
            ", in other languages or twice, and setup.exe could read one dist did not fill";
      break;
    case TResourceFind::Unreadable:
      why = "its resources are damaged: " + named + " lies outside the file";
      break;
    case TResourceFind::Unsorted:
      why =
          "its resources are not sorted as Windows' loader searches them (named entries "
          "first, ascending by ASCII name, then IDs ascending), so setup.exe could find "
          "another " +
          named + " than the one found here";
      break;
  }
  return std::nullopt;
}

bool Overlap(const TFileSpan& a, const TFileSpan& b) {
  return a.Offset < b.Offset + b.Size && b.Offset < a.Offset + a.Size;
}

bool Named(const std::vector<std::string>& names, const std::string& name) {
  for (const std::string& one : names) {
    if (backup::SameName(one, name)) return true;
  }
  return false;
}

}  // namespace

std::optional<TReleaseSpaces> FindReleaseSpaces(std::string_view program, std::string& why) {
  const std::optional<TFileSpan> manifest =
      FindSpace(program, release::kReleaseManifestResource, "the release manifest", why);
  if (!manifest) return std::nullopt;
  const std::optional<TFileSpan> uninstaller =
      FindSpace(program, release::kUninstallerResource, "the uninstaller", why);
  if (!uninstaller) return std::nullopt;
  if (Overlap(*manifest, *uninstaller)) {
    why = "its spaces for the release manifest and the uninstaller overlap";
    return std::nullopt;
  }
  return TReleaseSpaces{*manifest, *uninstaller};
}

std::vector<std::string> ManifestProblems(const TReleaseManifest& manifest, TFolderSums& sums,
                                          const std::vector<std::string>& files_read,
                                          bool all_read) {
  std::vector<std::string> problems;
  for (const std::string& name : files_read) {
    if (manifest.Find(name) == nullptr) problems.push_back(name + " is not named in it");
  }
  for (const TReleaseSum& sum : manifest.Sums) {
    const std::string path = Utf8Path(fs::u8path(sums.Folder()) / fs::u8path(sum.Name));
    if (!backup::FileExists(path)) {
      problems.push_back(sum.Name + " is named but missing");
      continue;
    }
    try {
      if (sums.Of(sum.Name) != sum.Sha256) problems.push_back(sum.Name + " does not match its sum");
    } catch (const std::exception& error) {
      problems.push_back(sum.Name + ": " + error.what());
      continue;
    }
    if (all_read && !Named(files_read, sum.Name))
      problems.push_back(sum.Name + " is named but nothing reads it");
  }
  return problems;
}

}  // namespace setuparc
