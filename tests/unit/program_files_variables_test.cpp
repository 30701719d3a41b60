// The Program Files variables a 32-bit program sees: the (x86) folders on 64-bit
// Windows only, since 32-bit Windows has none.
#include "shell/program_files_variables.h"

#include <gtest/gtest.h>

#include "case_name.h"

namespace {

struct VariablesCase {
  const char* name;
  const char* value;
  bool windows_is_64bit;
  const char* expected;
};

class ProgramFilesVariablesTest : public ::testing::TestWithParam<VariablesCase> {};

TEST_P(ProgramFilesVariablesTest, NameTheFoldersOfA32BitProgram) {
  const VariablesCase& c = GetParam();
  EXPECT_EQ(setup::shell::ProgramFilesVariablesFor32BitProgram(c.value, c.windows_is_64bit),
            c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Systems, ProgramFilesVariablesTest,
    ::testing::Values(
        VariablesCase{"ProgramFiles64", "%ProgramFiles%\\Macromed\\f.ocx", true,
                      "%ProgramFiles(x86)%\\Macromed\\f.ocx"},
        VariablesCase{"ProgramFiles32", "%ProgramFiles%\\Macromed\\f.ocx", false,
                      "%ProgramFiles%\\Macromed\\f.ocx"},
        VariablesCase{"CommonProgramFiles64", "%CommonProgramFiles%\\Macromed\\f.ocx", true,
                      "%CommonProgramFiles(x86)%\\Macromed\\f.ocx"},
        VariablesCase{"CommonProgramFiles32", "%CommonProgramFiles%\\Macromed\\f.ocx", false,
                      "%CommonProgramFiles%\\Macromed\\f.ocx"},
        // variable names are compared without case
        VariablesCase{"AnyCase64", "%PROGRAMFILES%\\a;%commonprogramfiles%\\b", true,
                      "%ProgramFiles(x86)%\\a;%CommonProgramFiles(x86)%\\b"},
        VariablesCase{"Twice64", "%ProgramFiles%\\a %ProgramFiles%\\b", true,
                      "%ProgramFiles(x86)%\\a %ProgramFiles(x86)%\\b"},
        VariablesCase{"TextAroundKept64", "\"C:\\\xC4\x9F\xC3\xBC\" %ProgramFiles%\\\xC5\x9F.ocx",
                      true, "\"C:\\\xC4\x9F\xC3\xBC\" %ProgramFiles(x86)%\\\xC5\x9F.ocx"},
        // other variables and look-alikes stay as they are
        VariablesCase{"AlreadyX86", "%ProgramFiles(x86)%\\a", true, "%ProgramFiles(x86)%\\a"},
        VariablesCase{"ProgramW6432", "%ProgramW6432%\\a", true, "%ProgramW6432%\\a"},
        VariablesCase{"SystemRoot", "%SystemRoot%\\System32\\a", true, "%SystemRoot%\\System32\\a"},
        VariablesCase{"Unclosed", "%ProgramFiles\\a", true, "%ProgramFiles\\a"},
        VariablesCase{"LongerName", "%ProgramFilesDir%\\a", true, "%ProgramFilesDir%\\a"},
        VariablesCase{"Plain", "C:\\Program Files\\a", true, "C:\\Program Files\\a"},
        VariablesCase{"Empty", "", true, ""}),
    testing_support::CaseName());

}  // namespace
