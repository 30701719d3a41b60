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

class TWorkerPool {
 public:
  // Starts workers threads (at least one).
  explicit TWorkerPool(unsigned workers);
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
