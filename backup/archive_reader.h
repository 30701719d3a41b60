// One walk over the archive container: buffered reading of a volume, its
// header, its entry records and the blocks of a file's data, and the chain
// of volumes. The restore engine and the archive scan both read through it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "backup/block_codec.h"
#include "backup/stream.h"

namespace backup {

class TWorkerPool;

// Reads a stream through a large buffer: one system call per chunk instead
// of two per block. The buffer starts small and grows while reads fill it,
// so a small volume, or one that fails early, never pays for a large one.
class TArchiveReader {
 public:
  // Reads stream from its position on; stream must outlive the reader.
  explicit TArchiveReader(TStream& stream);
  // Reads a stream the reader owns, such as a volume.
  explicit TArchiveReader(std::unique_ptr<TStream> stream);
  TArchiveReader(const TArchiveReader&) = delete;
  TArchiveReader& operator=(const TArchiveReader&) = delete;

  // Throws EReadError when the data ends first.
  void Read(void* buffer, std::size_t count);
  std::int32_t ReadInt32();
  // A stored name or title; EReadError for a negative or absurd length, or
  // one longer than what is left (nothing is allocated for it then).
  std::string ReadName(std::int32_t length);
  // Moves past count bytes; throws EReadError when the data ends sooner.
  void Skip(std::size_t count);
  // count bytes read: in place when the buffer holds them all, else copied
  // into spare (at least count bytes). Valid until the next call.
  const std::uint8_t* Borrow(std::size_t count, std::uint8_t* spare);

  // Puts the stream back at the first byte not consumed, for a caller that
  // goes on reading it.
  void GiveBack();

 private:
  std::size_t Buffered() const { return end_ - begin_; }
  bool Refill();
  // Whether count more bytes are there to read.
  bool Holds(std::size_t count);

  std::unique_ptr<TStream> owned_;
  TStream& stream_;
  std::unique_ptr<std::uint8_t[]> buffer_;  // made by the first Refill
  std::size_t capacity_ = 0;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

struct TArchiveHeader {
  std::string Title;  // raw Windows-1254 bytes; empty when absurdly long
  std::int32_t TotalSize = 0;
  std::int32_t HeaderValue = 0;
};

// Opens the first volume and reads its header; any failure is EBackupFile
// ("Cannot read archive").
std::unique_ptr<TArchiveReader> OpenFirstVolume(const std::string& name, TArchiveHeader& header);

// Opens a continuation volume; throws EFOpenError naming it.
std::unique_ptr<TArchiveReader> OpenVolume(const std::string& name);

enum class TEntryKind {
  End,           // NameLength 0: nothing after it is read
  Padding,       // a negative NameLength, a record of its own
  VolumeMarker,  // the archive goes on in the next volume
  FileList,      // the archiver's own list, never extracted
  File,
};

struct TEntryRecord {
  TEntryKind Kind = TEntryKind::End;
  std::string Name;           // raw Windows-1254 bytes
  std::int32_t FileDate = 0;  // files and the file list only
};

// Reads one entry record, up to and including a file's date.
TEntryRecord ReadEntryRecord(TArchiveReader& reader);

// Reads the four signature bytes of a file's data; throws EBackupFile
// ("Invalid archive type") unless they read "EC2" up to a zero byte.
void ReadDataSignature(TArchiveReader& reader);

// Where an archive goes on: the volume a marker names, which must be a
// volume not read before (volumes that name each other would be read round
// and round).
class TVolumeChain {
 public:
  explicit TVolumeChain(const std::string& first) : current_(first), read_{first} {}
  const std::string& Current() const { return current_; }
  // The volume marker leads to; throws EBackupFile ("Invalid archive type")
  // for a malformed marker or a volume read already.
  std::string Next(const std::string& marker) const;
  void Enter(const std::string& volume);

 private:
  std::string current_;
  std::set<std::string> read_;
};

// One block of a file's data as it is handed on.
struct TBlock {
  std::int32_t Length = 0;                // as stored
  const std::uint8_t* Content = nullptr;  // stored bytes, or what inflate produced
  std::size_t Size = 0;                   // bytes at Content; 0 for a skipped block
  TInflateStatus Status = TInflateStatus::Complete;
};

struct TBlockSlot;

// What block readers reuse from one file's data to the next: a file of one
// small block must not cost fresh buffers.
class TBlockBuffers {
 public:
  TBlockBuffers();
  ~TBlockBuffers();
  TBlockBuffers(const TBlockBuffers&) = delete;
  TBlockBuffers& operator=(const TBlockBuffers&) = delete;

 private:
  friend class TBlockReader;
  std::vector<std::uint8_t> in_;
  std::vector<std::uint8_t> out_;
  std::vector<std::unique_ptr<TBlockSlot>> spare_;  // slots for blocks read ahead
};

// Reads the blocks of one file's data after its signature, in order. With
// inflate, compressed blocks are inflated (ahead, on pool's workers, when a
// pool is given); without, payloads are skipped unread. Whatever reading a
// block throws is thrown when that block is asked for, so failures arrive in
// the order a block-by-block reader meets them.
class TBlockReader {
 public:
  // buffers and codec must outlive the reader.
  TBlockReader(TArchiveReader& reader, bool inflate, TWorkerPool* pool, TBlockBuffers& buffers,
               const TBlockCodec& codec);
  // Waits for work still running on the pool, and gives its slots back.
  ~TBlockReader();
  TBlockReader(const TBlockReader&) = delete;
  TBlockReader& operator=(const TBlockReader&) = delete;

  // The next block; false at the data's end record. Throws EBackupFile
  // ("Invalid archive type") for a block larger than the format allows,
  // EReadError when the data ends early. Content stays valid until the next
  // call.
  bool Next(TBlock& block);

 private:
  bool NextInline(TBlock& block);
  bool NextAhead(TBlock& block);
  void ReadAhead();
  void Dispatch(TBlockSlot& slot);
  static void Inflate(const TBlockCodec& codec, TBlockSlot& slot);

  TArchiveReader& reader_;
  bool inflate_;
  TWorkerPool* pool_;
  TBlockBuffers& buffers_;
  const TBlockCodec& codec_;
  std::size_t window_ = 0;
  std::deque<std::unique_ptr<TBlockSlot>> ahead_;
  std::unique_ptr<TBlockSlot> current_;
  bool ahead_ended_ = false;
};

}  // namespace backup
