#include "planted_dll.h"

#include "common.h"
#include "files.h"
#include "registry.h"

namespace e2e {

namespace {

std::string FromBuild(const char* variable, const char* built) {
  const std::string overridden = GetEnv(variable);
  return WindowsPathFromUnix(overridden.empty() ? built : overridden);
}

}  // namespace

const std::vector<std::string>& PlantedDllNames() {
  // Left out, as Wine loads them from the program's folder where Windows would not
  // (seen with WINEDEBUG=+loaddll,+module on minimal programs that import only kernel32,
  // msvcrt and user32 and restrict the search to System32 in a constructor):
  // - version.dll: Wine 8's own user32.dll imports it (Windows' does not), so it loads
  //   before the program's first instruction;
  // - msimg32.dll: Wine's uxtheme.dll delay-loads it, and Wine resolves delay-loads with
  //   the old search order (program folder first) whatever SetDefaultDllDirectories
  //   said; a message box under the Common Controls v6 manifest is enough.
  // scripts/check-binaries.sh covers both on the programs' side: they import only
  // KnownDLLs.
  static const std::vector<std::string> names = {
      "windowscodecs.dll", "uxtheme.dll", "dwmapi.dll", "propsys.dll", "cryptbase.dll",
      "profapi.dll", "oleacc.dll", "winmm.dll", "userenv.dll", "dbghelp.dll", "urlmon.dll",
      "wininet.dll", "comctl32.dll",
      // The crypto provider's DLLs, loaded before main when the stack protector's
      // runtime seeds its guard.
      "bcrypt.dll", "crypt32.dll"};
  return names;
}

void PlantMarkDlls(const std::string& folder, const std::string& program_file) {
  // Wine's loader reads WINEDLLOVERRIDES from the Unix environment it was started
  // with, which a Windows program cannot change for a child (the child of a Wine
  // process keeps wine-run.sh's value). The registry key of the same overrides,
  // for this program only, makes Wine take a DLL beside it first.
  const std::string overrides = "Software\\Wine\\AppDefaults\\" + program_file + "\\DllOverrides";
  for (const std::string& name : PlantedDllNames()) {
    CopyFileTo(MarkDllPath(), folder + "\\" + name);
    SetRegistryString(HKEY_CURRENT_USER, overrides, name.substr(0, name.size() - 4),
                      "native,builtin");
  }
}

std::vector<std::string> MarksIn(const std::string& folder) {
  std::vector<std::string> marks;
  for (const TreeEntry& entry : ListTree(folder)) {
    const std::string& path = entry.path;
    if (entry.folder || path.size() < 5 || path.compare(path.size() - 5, 5, ".mark") != 0) {
      continue;
    }
    // "PROGRAM\r\nDLL\r\n", as the mark DLL writes it.
    const std::string text = ReadFileBytes(folder + "\\" + path);
    const std::size_t end = text.find("\r\n");
    const std::string program = text.substr(0, end);
    const std::string dll = end == std::string::npos ? "" : text.substr(end + 2);
    marks.push_back(program + " loaded " + dll.substr(0, dll.find("\r\n")));
  }
  return marks;
}

std::string MarkDllPath() { return FromBuild("ZEMRID_E2E_MARK_DLL", ZEMRID_E2E_MARK_DLL); }

std::string MarkProbePath() {
  return FromBuild("ZEMRID_E2E_MARK_PROBE_EXE", ZEMRID_E2E_MARK_PROBE_EXE);
}

std::string SetuparcExePath() {
  return FromBuild("ZEMRID_E2E_SETUPARC_EXE", ZEMRID_E2E_SETUPARC_EXE);
}

std::string KaldirExePath() { return FromBuild("ZEMRID_E2E_KALDIR_EXE", ZEMRID_E2E_KALDIR_EXE); }

}  // namespace e2e
