#include "backup/worker_pool.h"

#include <algorithm>
#include <string>

#include "backup/exceptions.h"

namespace backup {

unsigned HardwareThreads() { return std::max(1u, std::thread::hardware_concurrency()); }

unsigned ResolveThreads(unsigned setting) { return setting == 0 ? HardwareThreads() : setting; }

std::thread StartThread(std::function<void()> work) { return std::thread(std::move(work)); }

TWorkerPool::TWorkerPool(unsigned workers, const TThreadStarter& start) {
  const unsigned count = std::max(1u, workers);
  threads_.reserve(count);
  for (unsigned i = 0; i < count; ++i) {
    // The threads already started must be kept and joined: a std::thread
    // destroyed while it runs ends the program.
    try {
      threads_.push_back(start([this] { Work(); }));
    } catch (const std::exception& e) {
      if (threads_.empty()) {
        throw EThreadError(std::string("Cannot start a worker thread: ") + e.what());
      }
      break;
    }
  }
}

TWorkerPool::~TWorkerPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void TWorkerPool::Push(std::function<void()> job) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void TWorkerPool::Work() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    // A packaged task keeps its own exception for the future.
    job();
  }
}

}  // namespace backup
