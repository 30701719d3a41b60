// One walk over the archive container: buffered reading of a volume, its
// header, its entry records and the blocks of a file's data, and the chain
// of volumes. The restore engine and the archive scan both read through it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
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

// One block of a file's data as it is handed on.
struct TBlock {
  std::int32_t Length = 0;                // as stored
  const std::uint8_t* Content = nullptr;  // stored bytes, or what inflate produced
  std::size_t Size = 0;                   // bytes at Content; 0 for a skipped block
  TInflateStatus Status = TInflateStatus::Complete;
};

// The data of one file: its signature, then its blocks up to the end record.
class TFileData {
 public:
  virtual ~TFileData() = default;
  // Reads the signature; throws EBackupFile ("Invalid archive type") unless
  // it reads "EC2" up to a zero byte, EReadError when the data ends first.
  virtual void StartData() = 0;
  // The next block; false at the end record. With content, a compressed
  // block is inflated; without, its payload is passed over. Throws
  // EBackupFile ("Invalid archive type") for a block larger than the format
  // allows, EReadError when the data ends early. Content stays valid until
  // the next call.
  virtual bool NextBlock(TBlock& block, bool content) = 0;
};

// Buffers for reading blocks in place, reused from one block to the next.
struct TInlineBlockBuffers {
  TInlineBlockBuffers();
  std::unique_ptr<std::uint8_t[]> in;
  std::unique_ptr<std::uint8_t[]> out;
};

// One file's data read straight from a stream, block by block.
class TStreamData : public TFileData {
 public:
  // reader and codec must outlive this.
  TStreamData(TArchiveReader& reader, const TBlockCodec& codec) : reader_(reader), codec_(codec) {}
  void StartData() override { ReadDataSignature(reader_); }
  bool NextBlock(TBlock& block, bool content) override;

 private:
  TArchiveReader& reader_;
  const TBlockCodec& codec_;
  TInlineBlockBuffers buffers_;
};

// What a walk does at a volume marker, once the volume it was reading is
// closed: told the next volume's name and its disk number, it returns false
// to end the walk there. The walk then opens that volume (EFOpenError naming
// it when it is missing).
using TNextVolumeEvent = std::function<bool(const std::string& volume, std::uint16_t disk_id)>;

struct TAheadItem;
struct TAheadBatch;
struct TBlockSpace;

// One walk over a whole archive: its header, its entries and their data,
// and the chain of volumes. With a pool, records and blocks are read ahead
// (within the volume being read, across file boundaries) and compressed
// blocks are inflated on the workers in runs of many blocks, so a worker
// wakes once per run, not once per block; memory stays bounded whatever the
// archive's size. Whatever reading throws is thrown when the caller reaches
// that place, so results and failures are those of a walk without a pool.
class TArchiveWalk : public TFileData {
 public:
  enum class TStep {
    Entry,      // a file or the file list: its data follows
    Continued,  // the last entry's data goes on in the next volume
    End,        // the archive's end record
    Stopped,    // the next-volume event asked to stop
  };

  // Opens the first volume and reads its header (EBackupFile "Cannot read
  // archive" on any failure). codec and pool (none: read as asked, on the
  // calling thread) must outlive the walk.
  TArchiveWalk(const std::string& first_volume, const TBlockCodec& codec, TWorkerPool* pool);
  // Waits for work still running on the pool.
  ~TArchiveWalk() override;
  TArchiveWalk(const TArchiveWalk&) = delete;
  TArchiveWalk& operator=(const TArchiveWalk&) = delete;

  const TArchiveHeader& Header() const { return header_; }
  const std::string& CurrentVolume() const { return current_volume_; }

  // The next step of the archive, past padding records. The data of an
  // entry must be read to its end (StartData, NextBlock until false) before
  // the next step. A volume marker before any entry, one that is malformed,
  // or one naming a volume read already throws EBackupFile ("Invalid archive
  // type"), before the volume is closed and next_volume is asked.
  TStep Next(TEntryRecord& record, const TNextVolumeEvent& next_volume);

  void StartData() override;
  bool NextBlock(TBlock& block, bool content) override;

 private:
  TStep NextInline(TEntryRecord& record, const TNextVolumeEvent& next_volume);
  TStep NextAhead(TEntryRecord& record, const TNextVolumeEvent& next_volume);
  TStep EnterNextVolume(const std::string& marker, const TNextVolumeEvent& next_volume);
  bool NextBlockAhead(TBlock& block, bool content);
  // The item the caller reaches next, read ahead as far as the bounds let.
  // Makes the item the caller reaches next current_, read ahead as far as
  // the bounds allow.
  void TakeAhead();
  void ReadAhead();
  bool MayReadAhead() const;
  void ReadAheadItem(TAheadItem& item);
  // Hands the blocks read ahead to the workers in runs of batch_blocks_;
  // with all, the last shorter run too.
  void DispatchPending(bool all);
  void WaitForBatch(TAheadBatch& batch);
  std::unique_ptr<TAheadItem> NewItem();
  std::unique_ptr<TBlockSpace> NewSpace();
  void Recycle(std::unique_ptr<TAheadItem> item);

  // Where the stream of items stands: what the next bytes are.
  enum class TPlace { Record, Signature, Block, Stopped };

  const TBlockCodec& codec_;
  TWorkerPool* pool_;
  TArchiveHeader header_;
  std::unique_ptr<TArchiveReader> volume_;
  std::string current_volume_;
  std::set<std::string> volumes_read_;
  bool have_entry_ = false;
  TInlineBlockBuffers inline_;

  // Read ahead (with a pool only).
  TPlace place_ = TPlace::Record;
  std::deque<std::unique_ptr<TAheadItem>> ahead_;
  std::unique_ptr<TAheadItem> current_;
  std::vector<std::unique_ptr<TAheadItem>> spare_;
  std::vector<std::unique_ptr<TBlockSpace>> spare_spaces_;
  std::deque<TAheadItem*> pending_;  // compressed blocks read ahead, not yet given to a worker
  std::size_t blocks_ahead_ = 0;
  std::size_t name_bytes_ahead_ = 0;
  std::size_t batch_blocks_ = 0;
  std::size_t window_blocks_ = 0;
};

}  // namespace backup
