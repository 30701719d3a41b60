// The choice of how a page or document is opened: through the desktop shell
// when it takes the request, directly otherwise, never both.
#include "shell/shell_open_choice.h"

#include <gtest/gtest.h>

#include "case_name.h"

namespace {

struct ChoiceCase {
  const char* name;
  bool desktop_shell_answers;
  int desktop_shell_asks;
  int direct_opens;
};

class ShellOpenChoiceTest : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(ShellOpenChoiceTest, OpensExactlyOnce) {
  const ChoiceCase& c = GetParam();
  int desktop_shell_asks = 0;
  int direct_opens = 0;
  setup::shell::OpenThroughDesktopShellOrDirectly(
      [&] {
        ++desktop_shell_asks;
        return c.desktop_shell_answers;
      },
      [&] { ++direct_opens; });
  EXPECT_EQ(desktop_shell_asks, c.desktop_shell_asks);
  EXPECT_EQ(direct_opens, c.direct_opens);
}

INSTANTIATE_TEST_SUITE_P(Ways, ShellOpenChoiceTest,
                         ::testing::Values(ChoiceCase{"DesktopShellAnswers", true, 1, 0},
                                           ChoiceCase{"NoDesktopShell", false, 1, 1}),
                         testing_support::CaseName());

}  // namespace
