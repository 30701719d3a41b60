// IsFlashPlayerInstalled under Wine: the control registered (or not) in the
// 32-bit and the 64-bit registry views, with server files of each kind. Only a
// 32-bit DLL registered in the 32-bit view is a control the installed 32-bit
// program can create.
#include <windows.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "case_name.h"
#include "common.h"
#include "core/utf8.h"
#include "driver/pe_image.h"
#include "driver/registry.h"
#include "files.h"
#include "shell/Unit2.h"

namespace {

// Appended directly to one of the two prefixes below, which therefore end in a backslash.
constexpr char kClassPath[] = "CLSID\\{D27CDB6E-AE6D-11CF-96B8-444553540000}";
constexpr char kView64Key[] = "Software\\Classes\\";
// The 32-bit view of HKEY_CLASSES_ROOT\CLSID in a 64-bit prefix, as on Windows.
constexpr char kView32Key[] = "Software\\Classes\\Wow6432Node\\";

enum class View { None, View64, View32 };
enum class Kind { None, Dll32, Dll64, Exe32, Text };

struct ProbeCase {
  const char* name;
  View view;
  // Kept apart from the file's real place because the two may differ: the registered text can be
  // quoted, hold a variable or say system32 while the file lies in syswow64.
  const char* value;  // the server's path as registered
  bool expandable;    // REG_EXPAND_SZ
  const char* file;   // where the server's file is, empty for none
  Kind kind;
  bool installed;
};

void PrintTo(const ProbeCase& row, std::ostream* out) { *out << row.name; }

void SetServer(const std::string& root, const std::string& value, bool expandable) {
  const std::wstring key = core::Widen(root + kClassPath + "\\InprocServer32");
  const std::wstring data = core::Widen(value);
  // Creates the missing keys on the way and, with no value name, sets the default value. The size
  // is in bytes and includes the terminating null: "C:\a.ocx" has 8 characters, so (8 + 1) * 2 =
  // 18.
  const LSTATUS status =
      RegSetKeyValueW(HKEY_LOCAL_MACHINE, key.c_str(), nullptr, expandable ? REG_EXPAND_SZ : REG_SZ,
                      data.c_str(), static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
  // The registry functions return their error code instead of setting the last error, so the code
  // is handed on from here.
  if (status != ERROR_SUCCESS) e2e::ThrowWin32Error("RegSetKeyValueW", static_cast<DWORD>(status));
}

void WriteServerFile(const std::string& path, Kind kind) {
  // Cuts the path at its last backslash: "C:\Flash Deneme\Flash32_32_0_0_465.ocx" gives "C:\Flash
  // Deneme". The path must contain one.
  e2e::CreateFolders(path.substr(0, path.find_last_of('\\')));
  switch (kind) {
    case Kind::None:
      break;
    case Kind::Dll32:
      e2e::WritePeImage(path, IMAGE_FILE_MACHINE_I386, true);
      break;
    case Kind::Dll64:
      e2e::WritePeImage(path, IMAGE_FILE_MACHINE_AMD64, true);
      break;
    case Kind::Exe32:
      e2e::WritePeImage(path, IMAGE_FILE_MACHINE_I386, false);
      break;
    case Kind::Text:
      // Starts with the two letters of a real program file, so a check of that signature alone
      // would wrongly accept it.
      e2e::WriteFileBytes(path, "MZ but not a program");
      break;
  }
}

class FlashProbeTest : public ::testing::TestWithParam<ProbeCase> {
 protected:
  void SetUp() override { Clean(); }
  void TearDown() override { Clean(); }

  // Removes the class from both views, whichever one the row uses, so a registration cannot leak
  // into the next row. The file matters as much: "file_missing" names no file to delete and relies
  // on the TearDown of earlier rows having removed kOcx. The result of DeleteFileW is ignored
  // because SetUp runs before the file exists.
  void Clean() {
    e2e::DeleteRegistryTree(HKEY_LOCAL_MACHINE, std::string(kView64Key) + kClassPath);
    e2e::DeleteRegistryTree(HKEY_LOCAL_MACHINE, std::string(kView32Key) + kClassPath);
    // The file's folder may not exist either.
    if (GetParam().file[0] != '\0') DeleteFileW(core::Widen(GetParam().file).c_str());
  }
};

TEST_P(FlashProbeTest, AnswersAsA32BitProgramWould) {
  const ProbeCase& row = GetParam();
  // Registration and file are set up independently, so a row can have a file without a
  // registration ("not_registered") or a registration without a file ("file_missing").
  if (row.view != View::None) {
    SetServer(row.view == View::View32 ? kView32Key : kView64Key, row.value, row.expandable);
  }
  if (row.file[0] != '\0') WriteServerFile(row.file, row.kind);
  EXPECT_EQ(setup::shell::IsFlashPlayerInstalled(), row.installed);
}

// The space in the folder name makes the quoted and the unquoted form both worth testing.
constexpr char kOcx[] = "C:\\Flash Deneme\\Flash32_32_0_0_465.ocx";
constexpr char kQuotedOcx[] = "\"C:\\Flash Deneme\\Flash32_32_0_0_465.ocx\"";

// Most rows change one thing from "dll32_in_view32". The system32 and variable rows come in pairs
// with the same registered text: the file lies once where a 32-bit program would look and once
// where a 64-bit one would. A probe that took the path as a 64-bit program sees it would get both
// halves of a pair wrong.
INSTANTIATE_TEST_SUITE_P(
    Registrations, FlashProbeTest,
    ::testing::Values(
        ProbeCase{"not_registered", View::None, "", false, kOcx, Kind::Dll32, false},
        ProbeCase{"dll32_in_view32", View::View32, kOcx, false, kOcx, Kind::Dll32, true},
        ProbeCase{"quoted_path", View::View32, kQuotedOcx, false, kOcx, Kind::Dll32, true},
        ProbeCase{"dll32_only_in_view64", View::View64, kOcx, false, kOcx, Kind::Dll32, false},
        ProbeCase{"dll64_in_view64", View::View64, kOcx, false, kOcx, Kind::Dll64, false},
        ProbeCase{"dll64_in_view32", View::View32, kOcx, false, kOcx, Kind::Dll64, false},
        ProbeCase{"exe32_in_view32", View::View32, kOcx, false, kOcx, Kind::Exe32, false},
        ProbeCase{"not_a_program", View::View32, kOcx, false, kOcx, Kind::Text, false},
        ProbeCase{"file_missing", View::View32, kOcx, false, "", Kind::None, false},
        // A 32-bit program's System32 is SysWOW64.
        ProbeCase{"system32_means_syswow64", View::View32,
                  "C:\\windows\\system32\\Macromed\\Flash\\Flash32.ocx", false,
                  "C:\\windows\\syswow64\\Macromed\\Flash\\Flash32.ocx", Kind::Dll32, true},
        ProbeCase{"system32_only", View::View32,
                  "C:\\windows\\system32\\Macromed\\Flash\\Flash32.ocx", false,
                  "C:\\windows\\system32\\Macromed\\Flash\\Flash32.ocx", Kind::Dll32, false},
        // A 32-bit program's %ProgramFiles% is "Program Files (x86)".
        ProbeCase{"program_files_x86", View::View32, "%ProgramFiles%\\Flash Deneme\\f.ocx", true,
                  "C:\\Program Files (x86)\\Flash Deneme\\f.ocx", Kind::Dll32, true},
        ProbeCase{"program_files_64_only", View::View32, "%ProgramFiles%\\Flash Deneme\\f.ocx",
                  true, "C:\\Program Files\\Flash Deneme\\f.ocx", Kind::Dll32, false},
        ProbeCase{"common_program_files_x86", View::View32,
                  "%CommonProgramFiles%\\Flash Deneme\\f.ocx", true,
                  "C:\\Program Files (x86)\\Common Files\\Flash Deneme\\f.ocx", Kind::Dll32, true},
        ProbeCase{"common_program_files_64_only", View::View32,
                  "%CommonProgramFiles%\\Flash Deneme\\f.ocx", true,
                  "C:\\Program Files\\Common Files\\Flash Deneme\\f.ocx", Kind::Dll32, false},
        // Not expandable: the text is the path, which does not exist.
        ProbeCase{"variable_in_plain_string", View::View32, "%ProgramFiles%\\Flash Deneme\\f.ocx",
                  false, "C:\\Program Files (x86)\\Flash Deneme\\f.ocx", Kind::Dll32, false}),
    testing_support::CaseName());

}  // namespace
