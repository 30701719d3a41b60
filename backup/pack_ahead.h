// The content of the files being packed, block by block, with each block
// deflated ahead of the archive writer on a pool's workers.
#pragma once

#include <cstdint>
#include <deque>
#include <exception>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backup/block_codec.h"
#include "backup/stream.h"

namespace backup {

class TWorkerPool;

// How blocks are deflated: no level stores them.
struct TBlockPacker {
  const TBlockCodec& Codec;
  std::optional<TDeflateLevel> Level;

  // The block as one zlib stream; empty when it is to be stored.
  std::vector<std::uint8_t> operator()(const std::uint8_t* content, std::size_t size) const;
};

// Reads the files in order on the calling thread, each cut into blocks of
// 16384 bytes (a file gets at least one block, maybe empty), as many blocks
// ahead of the writer as the window allows. What opening or reading throws
// is thrown by OpenNextFile or NextBlock, at the place a reader without
// read-ahead would have met it. Without a pool, nothing is read ahead and
// NextBlock deflates on the calling thread.
class TPackAhead {
 public:
  struct TBlock {
    std::vector<std::uint8_t> Content;
    // The whole block deflated, or empty to store it.
    std::vector<std::uint8_t> Packed;
  };

  // paths and sizes (as measured before) must outlive the reader.
  // Files are opened with source_mode.
  TPackAhead(const std::vector<std::string>& paths, const std::vector<std::int64_t>& sizes,
             TFileMode source_mode, const TBlockPacker& packer, TWorkerPool* pool,
             std::size_t window);
  // Waits for the blocks still being deflated.
  ~TPackAhead();
  TPackAhead(const TPackAhead&) = delete;
  TPackAhead& operator=(const TPackAhead&) = delete;

  // Opens the next file; throws what opening it threw (EFOpenError).
  void OpenNextFile();
  // The next block of the file opened last; throws EBackupFile when the file
  // is shorter or longer than it was measured. Valid until the next call.
  TBlock& NextBlock();

 private:
  struct TEvent {
    bool OpensFile = false;
    std::exception_ptr Error;
    TBlock Block;
    std::future<std::vector<std::uint8_t>> Packing;
  };

  std::unique_ptr<TEvent> Take();
  void ReadAhead();
  std::unique_ptr<TEvent> ReadEvent();
  std::unique_ptr<TEvent> NewEvent();
  void Recycle(std::unique_ptr<TEvent> event);

  const std::vector<std::string>& paths_;
  const std::vector<std::int64_t>& sizes_;
  TFileMode source_mode_;
  TBlockPacker packer_;
  TWorkerPool* pool_;
  std::size_t window_;

  // The reader's place: the file being read, and what is left of it.
  std::size_t next_file_ = 0;
  std::unique_ptr<TFileStream> source_;
  std::int64_t left_ = 0;
  bool failed_ = false;

  std::deque<std::unique_ptr<TEvent>> ahead_;
  std::unique_ptr<TEvent> current_;
  std::vector<std::unique_ptr<TEvent>> spare_;
};

}  // namespace backup
