// A fixed set of worker threads for independent jobs, such as the blocks of
// an archive: each block is its own zlib stream.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace backup {

// The number of threads the machine runs at once; at least 1.
unsigned HardwareThreads();

// Threads to use for a setting where 0 means "every core".
unsigned ResolveThreads(unsigned setting);

// Starts a thread that runs work; throws (std::system_error) when the system
// cannot start one. Tests give the pool one that fails.
using TThreadStarter = std::function<std::thread(std::function<void()> work)>;

// Starts a std::thread.
std::thread StartThread(std::function<void()> work);

// Work queued for a worker that the thread needing its result may do
// itself: whoever claims it first does it, the worker does nothing if the
// owner came first, the owner waits if the worker did. An owner that reaches
// work no worker has begun does it at once instead of sleeping until a
// worker wakes. The pool's job holds the work too, so the owner may go away
// once it has finished or settled it.
class TClaimedJob {
 public:
  explicit TClaimedJob(std::function<void()> work) : work_(std::move(work)) {}
  TClaimedJob(const TClaimedJob&) = delete;
  TClaimedJob& operator=(const TClaimedJob&) = delete;

  // The worker's side: does the work unless it was claimed; true when it
  // ran here.
  bool RunIfUnclaimed();
  // The owner's side: does the work here unless a worker began it, then
  // waits for that worker; rethrows what the work threw. Only the first call
  // does anything.
  void Finish();
  // The owner's side, for work it will need later: does it here and now
  // unless someone has begun it; what it throws waits for Finish. True when
  // it ran here.
  bool Help();
  // The owner's side: whether a worker has begun the work and not ended it
  // (work the owner did is never running when it asks).
  bool Running();
  // For an owner going away: no worker runs the work after this returns.
  // Errors are dropped.
  void Settle() noexcept;

 private:
  void Run();
  void WaitForWorker();

  std::function<void()> work_;
  std::atomic<bool> claimed_{false};
  bool finished_ = false;  // owner's side only
  std::mutex mutex_;
  std::condition_variable done_;
  bool ran_ = false;
  std::exception_ptr error_;
};

class TWorkerPool {
 public:
  // Starts workers threads (at least one). When the system cannot start them
  // all (its limits on threads or memory), the pool keeps the workers that
  // did start: the jobs are the same, only fewer run at once. Throws
  // EThreadError when not even one starts.
  explicit TWorkerPool(unsigned workers, const TThreadStarter& start = StartThread);
  // Runs the jobs still queued, then joins the workers.
  ~TWorkerPool();
  TWorkerPool(const TWorkerPool&) = delete;
  TWorkerPool& operator=(const TWorkerPool&) = delete;

  // Queues job; the future gives its result, or rethrows what it threw.
  template <class Job>
  std::future<std::invoke_result_t<Job&>> Submit(Job job) {
    using Result = std::invoke_result_t<Job&>;
    auto task = std::make_shared<std::packaged_task<Result()>>(std::move(job));
    std::future<Result> result = task->get_future();
    Push([task] { (*task)(); });
    return result;
  }

  // Queues work that its owner may claim first (see TClaimedJob).
  std::shared_ptr<TClaimedJob> SubmitClaimed(std::function<void()> work);

  unsigned Workers() const { return static_cast<unsigned>(threads_.size()); }

 private:
  void Push(std::function<void()> job);
  void Work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace backup
