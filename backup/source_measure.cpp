#include "backup/source_measure.h"

#include <algorithm>
#include <stdexcept>

#include "backup/backup.h"
#include "backup/worker_pool.h"

namespace backup {
namespace {

// Files per job: opening one costs a few microseconds, so a job of many
// keeps the workers' wake-ups rare.
constexpr std::size_t kBatchFiles = 128;
// Jobs queued or running per worker.
constexpr std::size_t kBatchesPerWorker = 2;

// Size and date of the file opened, in one call to the system after the open.
TSourceSize MeasureFile(const std::string& path, TFileMode mode) {
  const TFileFacts facts = TFileStream(path, mode).Facts();
  return {facts.Size, facts.Date};
}

}  // namespace

TSourceMeasure::TSourceMeasure(const std::vector<TBackupItem>& items, TFileMode source_mode,
                               TWorkerPool* pool)
    : items_(items),
      source_mode_(source_mode),
      pool_(pool),
      window_(pool ? kBatchesPerWorker * pool->Workers() : 0) {}

TSourceMeasure::~TSourceMeasure() {
  // The workers write into these batches.
  for (const std::unique_ptr<TBatch>& batch : ahead_) {
    if (batch->Done) batch->Done->Settle();
  }
}

TSourceSize TSourceMeasure::Next() {
  if (next_file_ == items_.size()) throw std::logic_error("TSourceMeasure: past the last file");
  if (pool_ == nullptr) return MeasureFile(items_[next_file_++].SourcePath, source_mode_);
  MeasureAhead();
  TBatch& batch = *ahead_.front();
  // Measured here when no worker has begun it.
  batch.Done->Finish();
  if (batch.Taken == batch.Sizes.size()) {
    // A batch stops at its first failing file: this one.
    if (!batch.Error) throw std::logic_error("TSourceMeasure: a batch ended early");
    std::rethrow_exception(batch.Error);
  }
  const TSourceSize size = batch.Sizes[batch.Taken++];
  ++next_file_;
  if (batch.Taken == batch.Sizes.size() && !batch.Error) ahead_.pop_front();
  return size;
}

void TSourceMeasure::MeasureAhead() {
  while (pool_ != nullptr && ahead_.size() < window_ && next_batch_ < items_.size()) {
    const std::size_t first = next_batch_;
    const std::size_t end = std::min(items_.size(), first + kBatchFiles);
    next_batch_ = end;
    // In ahead_ before a worker is given it, so the destructor waits for it.
    ahead_.push_back(std::make_unique<TBatch>());
    TBatch* filled = ahead_.back().get();
    filled->Sizes.reserve(end - first);
    filled->Done = pool_->SubmitClaimed([this, filled, first, end] {
      for (std::size_t i = first; i < end; ++i) {
        try {
          filled->Sizes.push_back(MeasureFile(items_[i].SourcePath, source_mode_));
        } catch (...) {
          filled->Error = std::current_exception();
          return;
        }
      }
    });
  }
}

}  // namespace backup
