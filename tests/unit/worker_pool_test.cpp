// The worker pool when the system will not start every thread asked for:
// the threads that did start do the work, and none at all is an ordinary
// error. Threads left unjoined would end the test program.
#include "backup/worker_pool.h"

#include <gtest/gtest.h>

#include <future>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "backup/exceptions.h"
#include "case_name.h"

namespace {

struct StartCase {
  const char* name;
  unsigned asked;
  unsigned can_start;      // threads the system starts before it refuses
  bool refuse_with_alloc;  // refused as std::bad_alloc, else std::system_error
};

// Starts can_start threads, then fails as a system at its limits does.
backup::TThreadStarter LimitedStarter(const StartCase& c, unsigned& started) {
  return [&c, &started](std::function<void()> work) {
    if (started == c.can_start) {
      if (c.refuse_with_alloc) throw std::bad_alloc();
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    }
    ++started;
    return backup::StartThread(std::move(work));
  };
}

class ThreadStartTest : public ::testing::TestWithParam<StartCase> {};

TEST_P(ThreadStartTest, KeepsTheThreadsThatStartedOrThrowsWhenNone) {
  const StartCase& c = GetParam();
  unsigned started = 0;
  if (c.can_start == 0) {
    try {
      backup::TWorkerPool pool(c.asked, LimitedStarter(c, started));
      FAIL() << "a pool without threads was made";
    } catch (const backup::EThreadError& e) {
      EXPECT_NE(std::string(e.what()).find("Cannot start a worker thread"), std::string::npos)
          << e.what();
    }
    return;
  }
  backup::TWorkerPool pool(c.asked, LimitedStarter(c, started));
  EXPECT_EQ(pool.Workers(), std::min(c.asked, c.can_start));
  std::vector<std::future<int>> results;
  for (int i = 0; i < 100; ++i) results.push_back(pool.Submit([i] { return i * i; }));
  for (int i = 0; i < 100; ++i) EXPECT_EQ(results[i].get(), i * i);
}

INSTANTIATE_TEST_SUITE_P(Cases, ThreadStartTest,
                         ::testing::Values(StartCase{"AllStart", 4, 4, false},
                                           StartCase{"ThreeOfEight", 8, 3, false},
                                           StartCase{"OneOfFour", 4, 1, false},
                                           StartCase{"OneOfFourOutOfMemory", 4, 1, true},
                                           StartCase{"NoneOfFour", 4, 0, false},
                                           StartCase{"NoneOfFourOutOfMemory", 4, 0, true},
                                           StartCase{"NoneOfOne", 1, 0, false}),
                         testing_support::CaseName());

}  // namespace
