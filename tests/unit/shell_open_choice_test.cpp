// The choice of how a page or document is opened: through the desktop shell
// when it takes the request, directly otherwise unless this process is
// elevated, never both.
#include "shell/shell_open_choice.h"

#include <gtest/gtest.h>

#include "case_name.h"

namespace {

struct ChoiceCase {
  const char* name;
  bool desktop_shell_answers;
  bool elevated;
  int desktop_shell_asks;
  int direct_opens;
};

class ShellOpenChoiceTest : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(ShellOpenChoiceTest, OpensAtMostOnce) {
  const ChoiceCase& c = GetParam();
  int desktop_shell_asks = 0;
  int direct_opens = 0;
  setup::shell::OpenAsTheUser(
      [&] {
        ++desktop_shell_asks;
        return c.desktop_shell_answers;
      },
      c.elevated, [&] { ++direct_opens; });
  EXPECT_EQ(desktop_shell_asks, c.desktop_shell_asks);
  EXPECT_EQ(direct_opens, c.direct_opens);
}

INSTANTIATE_TEST_SUITE_P(Ways, ShellOpenChoiceTest,
                         ::testing::Values(ChoiceCase{"DesktopShellAnswers", true, false, 1, 0},
                                           ChoiceCase{"DesktopShellAnswersElevated", true, true, 1,
                                                      0},
                                           ChoiceCase{"NoDesktopShell", false, false, 1, 1},
                                           // an administrator's browser is worse than no page
                                           ChoiceCase{"NoDesktopShellElevated", false, true, 1, 0}),
                         testing_support::CaseName());

}  // namespace
