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

void TClaimedJob::Run() {
  try {
    work_();
  } catch (...) {
    error_ = std::current_exception();
  }
}

void TClaimedJob::WaitForWorker() {
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [this] { return ran_; });
}

bool TClaimedJob::RunIfUnclaimed() {
  if (claimed_.exchange(true)) return false;
  Run();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ran_ = true;
  }
  done_.notify_one();
  return true;
}

void TClaimedJob::Finish() {
  if (finished_) return;
  finished_ = true;
  if (claimed_.exchange(true)) {
    WaitForWorker();  // at once when Help ran it
  } else {
    Run();
  }
  if (error_) std::rethrow_exception(error_);
}

bool TClaimedJob::Help() { return !finished_ && RunIfUnclaimed(); }

bool TClaimedJob::Running() {
  if (!claimed_.load()) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  return !ran_;
}

void TClaimedJob::Settle() noexcept {
  if (finished_) return;
  finished_ = true;
  if (claimed_.exchange(true)) WaitForWorker();
}

std::shared_ptr<TClaimedJob> TWorkerPool::SubmitClaimed(std::function<void()> work) {
  auto job = std::make_shared<TClaimedJob>(std::move(work));
  Push([job] { job->RunIfUnclaimed(); });
  return job;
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
