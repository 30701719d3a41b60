// The content of the files being packed, block by block, with each block
// deflated ahead of the archive writer on a pool's workers.
#pragma once

#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backup/block_codec.h"
#include "backup/stream.h"

namespace backup {

class TClaimedJob;
class TWorkerPool;
struct TBackupItem;

// How blocks are deflated: no level stores them.
struct TBlockPacker {
  const TBlockCodec& Codec;
  std::optional<TDeflateLevel> Level;

  // The block as one zlib stream; empty when it is to be stored.
  std::vector<std::uint8_t> operator()(const std::uint8_t* content, std::size_t size) const;
};

// One block of a file being packed: its content as read, and the same
// deflated.
struct TPackedBlock {
  std::vector<std::uint8_t> Content;
  // The whole block deflated, or empty to store it.
  std::vector<std::uint8_t> Packed;
};

// Reads the files in order, each cut into blocks of 16384 bytes (a file
// gets at least one block, maybe empty). Without a pool, each block is read
// and deflated on the calling thread when it is asked for. With one, files
// are read ahead of the writer, as many blocks' worth as the window allows:
// consecutive small files in batches that one worker job opens, reads and
// deflates whole (one wake-up for many files), and a larger file on the
// calling thread with its blocks deflated by the workers. What opening or
// reading throws is thrown by OpenNextFile or NextBlock, at the place a
// reader without read-ahead would have met it.
class TPackAhead {
 public:
  // items and sizes (as measured before) must outlive the reader.
  // Files are opened with source_mode. window counts blocks of 16384 bytes.
  TPackAhead(const std::vector<TBackupItem>& items, const std::vector<std::int64_t>& sizes,
             TFileMode source_mode, const TBlockPacker& packer, TWorkerPool* pool,
             std::size_t window);
  // Waits for the blocks and batches still being read or deflated.
  ~TPackAhead();
  TPackAhead(const TPackAhead&) = delete;
  TPackAhead& operator=(const TPackAhead&) = delete;

  // Opens the next file; throws what opening it threw (EFOpenError).
  void OpenNextFile();
  // The next block of the file opened last; throws EBackupFile when the file
  // is shorter or longer than it was measured. Valid until the next call.
  TPackedBlock& NextBlock();

 private:
  // One step of a plain reader: a file opened, or one of its blocks read.
  struct TEvent {
    bool OpensFile = false;
    std::exception_ptr Error;
    TPackedBlock Block;
    bool Deflated = false;                 // Block.Packed is final
    std::shared_ptr<TClaimedJob> Packing;  // deflates Block on a worker
  };

  // Events in file order: one read on the calling thread, or a batch of
  // small files that a worker fills.
  struct TSlot {
    std::vector<TEvent> Events;
    std::shared_ptr<TClaimedJob> Batch;  // fills Events
    bool FromWorker = false;
    std::size_t Weight = 1;  // in blocks, for the window
    std::size_t Taken = 0;
  };

  TEvent& Take();
  void ReadAhead();
  bool ReadSlot();
  void SubmitBatch();
  void ReadEvent(TEvent& event);
  std::unique_ptr<TSlot> NewSlot();
  void Recycle(std::unique_ptr<TSlot> slot);

  const std::vector<TBackupItem>& items_;
  const std::vector<std::int64_t>& sizes_;
  TFileMode source_mode_;
  TBlockPacker packer_;
  TWorkerPool* pool_;
  std::size_t window_;

  // The calling thread's place: the next file not yet handed out, the file
  // it is reading itself, and what is left of that one.
  std::size_t next_file_ = 0;
  std::unique_ptr<TFileStream> source_;
  std::int64_t left_ = 0;
  bool failed_ = false;

  std::deque<std::unique_ptr<TSlot>> ahead_;
  std::size_t ahead_weight_ = 0;
  std::unique_ptr<TSlot> current_;
  std::vector<std::unique_ptr<TSlot>> spare_;
};

}  // namespace backup
