// The worker pool: work its owner may claim first, and the pool when the
// system will not start every thread asked for:
// the threads that did start do the work, and none at all is an ordinary
// error. Threads left unjoined would end the test program.
#include "backup/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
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

// Keeps the pool's only worker busy until opened, so a job queued behind it
// is certainly not begun.
class Gate {
 public:
  explicit Gate(backup::TWorkerPool& pool)
      : held_(pool.Submit([this] { opened_.get_future().wait(); })) {}
  ~Gate() { Open(); }
  void Open() {
    if (open_) return;
    open_ = true;
    opened_.set_value();
    held_.get();
  }

 private:
  std::promise<void> opened_;
  std::future<void> held_;
  bool open_ = false;
};

TEST(ClaimedJob, OwnerDoesWorkNoWorkerHasBegunAndTheWorkerThenDoesNothing) {
  backup::TWorkerPool pool(1);
  std::atomic<int> runs{0};
  std::thread::id ran_on;
  std::shared_ptr<backup::TClaimedJob> job;
  {
    Gate gate(pool);
    job = pool.SubmitClaimed([&] {
      ++runs;
      ran_on = std::this_thread::get_id();
    });
    job->Finish();
    EXPECT_EQ(ran_on, std::this_thread::get_id());
    job->Finish();  // only the first call does anything
  }
  // The queue is empty once a job submitted after the worker's turn is done.
  pool.Submit([] {}).get();
  EXPECT_EQ(runs, 1);
}

TEST(ClaimedJob, OwnerWaitsForTheWorkerAndGetsWhatTheWorkThrew) {
  backup::TWorkerPool pool(1);
  std::promise<void> begun;
  std::promise<void> go_on;
  std::shared_future<void> go = go_on.get_future().share();
  auto job = pool.SubmitClaimed([&] {
    begun.set_value();
    go.wait();
    throw std::runtime_error("worker failed");
  });
  begun.get_future().wait();
  std::thread opener([&] { go_on.set_value(); });
  try {
    job->Finish();
    ADD_FAILURE() << "the worker's error was lost";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "worker failed");
  }
  opener.join();
}

TEST(ClaimedJob, HelpedWorkRunsHereOnceAndItsErrorWaitsForFinish) {
  backup::TWorkerPool pool(1);
  std::atomic<int> runs{0};
  std::thread::id ran_on;
  std::shared_ptr<backup::TClaimedJob> job;
  {
    Gate gate(pool);
    job = pool.SubmitClaimed([&] {
      ++runs;
      ran_on = std::this_thread::get_id();
      throw std::runtime_error("helped work failed");
    });
    EXPECT_TRUE(job->Help());  // the error is not thrown here
    EXPECT_EQ(ran_on, std::this_thread::get_id());
    EXPECT_FALSE(job->Running());
    EXPECT_FALSE(job->Help());
  }
  pool.Submit([] {}).get();
  EXPECT_EQ(runs, 1);
  EXPECT_THROW(job->Finish(), std::runtime_error);
  job->Finish();  // thrown once
}

TEST(ClaimedJob, HelpLeavesWorkAWorkerHasBegun) {
  backup::TWorkerPool pool(1);
  std::promise<void> begun;
  std::promise<void> go_on;
  std::atomic<int> runs{0};
  auto job = pool.SubmitClaimed([&] {
    ++runs;
    begun.set_value();
    go_on.get_future().wait();
  });
  begun.get_future().wait();
  EXPECT_TRUE(job->Running());
  EXPECT_FALSE(job->Help());
  go_on.set_value();
  job->Finish();
  EXPECT_FALSE(job->Running());
  EXPECT_EQ(runs, 1);
}

// An owner going away after helping must not wait for a worker that never
// runs the work.
TEST(ClaimedJob, SettlingHelpedWorkReturnsAtOnce) {
  backup::TWorkerPool pool(1);
  Gate gate(pool);
  auto job = pool.SubmitClaimed([] {});
  EXPECT_TRUE(job->Help());
  job->Settle();
}

TEST(ClaimedJob, SettledWorkIsNeverRun) {
  backup::TWorkerPool pool(1);
  std::atomic<int> runs{0};
  {
    Gate gate(pool);
    auto job = pool.SubmitClaimed([&] { ++runs; });
    job->Settle();
  }
  pool.Submit([] {}).get();
  EXPECT_EQ(runs, 0);
}

}  // namespace
