// The sizes and dates of the files to pack, measured before anything is
// written: the archive's header holds their total.
#pragma once

#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "backup/stream.h"

namespace backup {

class TClaimedJob;
class TWorkerPool;
struct TBackupItem;

struct TSourceSize {
  std::int64_t Size = 0;
  std::int32_t Date = 0;  // packed local date-time of the last write
};

// Measures the files in order, one per call of Next. Without a pool each is
// opened when it is asked for; with one, workers measure batches of the
// files ahead (a bounded number of batches at once), and what measuring a
// file threw is still thrown by the Next that asks for that file.
class TSourceMeasure {
 public:
  // items must outlive the measure. Files are opened with source_mode.
  TSourceMeasure(const std::vector<TBackupItem>& items, TFileMode source_mode, TWorkerPool* pool);
  // Waits for the batches still being measured.
  ~TSourceMeasure();
  TSourceMeasure(const TSourceMeasure&) = delete;
  TSourceMeasure& operator=(const TSourceMeasure&) = delete;

  // The next file's size and date; throws what opening it threw
  // (EFOpenError naming the file).
  TSourceSize Next();

 private:
  // Consecutive files measured by one job: the sizes of the first ones, and
  // the error of the one after them when a file failed.
  struct TBatch {
    std::vector<TSourceSize> Sizes;
    std::exception_ptr Error;
    std::shared_ptr<TClaimedJob> Done;  // measures Sizes
    std::size_t Taken = 0;
  };

  void MeasureAhead();

  const std::vector<TBackupItem>& items_;
  TFileMode source_mode_;
  TWorkerPool* pool_;
  std::size_t window_;
  std::size_t next_file_ = 0;   // the file Next gives
  std::size_t next_batch_ = 0;  // the first file not yet handed to a worker
  std::deque<std::unique_ptr<TBatch>> ahead_;
};

}  // namespace backup
