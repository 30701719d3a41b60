// How often long work looks at the window's messages: at most once an
// interval of a made-up clock, at once when a long block has used it up.
#include "ui/message_pace.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "case_name.h"

namespace {

using std::chrono::microseconds;

constexpr microseconds kInterval(10000);

struct PaceCase {
  const char* name;
  std::vector<long> clock_us;  // the clock at each call, in microseconds
  const char* looks;           // per call: 'L' when the messages were due, '.' when not
  // Per call: 'F' when its look found messages; shorter than the calls: none.
  std::string found = "";
};

class MessagePaceTest : public ::testing::TestWithParam<PaceCase> {};

TEST_P(MessagePaceTest, LooksWhenDue) {
  const PaceCase& c = GetParam();
  setup::ui::TMessagePace pace(kInterval);
  std::string looks;
  for (std::size_t i = 0; i < c.clock_us.size(); ++i) {
    const bool due = pace.Due(microseconds(c.clock_us[i]));
    looks += due ? 'L' : '.';
    if (due && i < c.found.size() && c.found[i] == 'F') pace.LookAgainAtOnce();
  }
  EXPECT_EQ(looks, c.looks);
}

INSTANTIATE_TEST_SUITE_P(
    Clocks, MessagePaceTest,
    ::testing::Values(PaceCase{"FirstCallLooksWhateverTheClock", {5000000}, "L"},
                      PaceCase{"CallsWithinTheIntervalWait", {0, 1000, 5000, 9999}, "L..."},
                      PaceCase{"LooksOnceTheIntervalHasPassed", {0, 10000, 19999, 20000}, "LL.L"},
                      // A fixed grid of 10 ms would look at 24000 too.
                      PaceCase{"CountsFromTheLastLook", {0, 9000, 15000, 24000, 25000}, "L.L.L"},
                      PaceCase{"ALongBlockLooksAtOnce", {0, 250000, 251000}, "LL."},
                      PaceCase{"ClockGoingBackLooks", {50000, 40000, 45000, 50000}, "LL.L"},
                      // A burst of input is followed block by block until a look finds none.
                      PaceCase{"ALookThatFoundMessagesLooksAgainAtOnce",
                               {0, 100, 200, 300, 400, 10300},
                               "LLL..L",
                               "FF."},
                      PaceCase{"FoundMessagesOnlyCountWhenLooking", {0, 100, 200}, "L..", ".F"}),
    testing_support::CaseName());

// A steady run of blocks of one length: the looks are never closer than the
// interval, and never further apart than the interval and one block.
struct BlockCase {
  const char* name;
  long block_us;
};

class MessagePaceBlocksTest : public ::testing::TestWithParam<BlockCase> {};

TEST_P(MessagePaceBlocksTest, GapsStayWithinTheIntervalAndABlock) {
  const microseconds block(GetParam().block_us);
  setup::ui::TMessagePace pace(kInterval);
  std::vector<microseconds> looks;
  for (microseconds now(0); now < microseconds(1000000); now += block) {
    if (pace.Due(now)) looks.push_back(now);
  }
  ASSERT_FALSE(looks.empty());
  EXPECT_EQ(looks.front(), microseconds(0));
  for (std::size_t i = 1; i < looks.size(); ++i) {
    const microseconds gap = looks[i] - looks[i - 1];
    EXPECT_GE(gap, kInterval) << "look " << i;
    EXPECT_LT(gap, kInterval + block) << "look " << i;
  }
  // The last look is no further from the end of the run than the interval.
  EXPECT_GT(looks.back() + kInterval + block, microseconds(1000000));
}

INSTANTIATE_TEST_SUITE_P(Blocks, MessagePaceBlocksTest,
                         ::testing::Values(BlockCase{"Tiny", 7}, BlockCase{"Usual", 60},
                                           BlockCase{"Slow", 3000},
                                           BlockCase{"ThirdOfAnInterval", 3333},
                                           BlockCase{"LongerThanTheInterval", 25000}),
                         testing_support::CaseName());

}  // namespace
