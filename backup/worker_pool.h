// A fixed set of worker threads for independent jobs, such as the blocks of
// an archive: each block is its own zlib stream.
#pragma once

#include <condition_variable>
#include <deque>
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
