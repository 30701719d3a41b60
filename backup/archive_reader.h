// The archive container read in order on the calling thread: a volume's
// header, its entry records, the blocks of a file's data, and the chain of
// volumes. No threads: the fuzzer reads through it as it is, and
// TArchiveWalk reads ahead through it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "backup/block_codec.h"
#include "backup/buffered_reader.h"
#include "backup/stream.h"

namespace backup {

struct TArchiveHeader {
  std::string Title;  // raw Windows-1254 bytes; empty when absurdly long
  std::int32_t TotalSize = 0;
  std::int32_t HeaderValue = 0;
};

// Opens one volume of an archive, the first or a continuation, given its
// path. Null means the volume is not to be read: the walk stops there.
using TVolumeOpener = std::function<std::unique_ptr<TStream>(const std::string& volume)>;

// The volume's file opened by name, others sharing it only to read; throws
// EFOpenError naming it.
std::unique_ptr<TStream> OpenVolumeFile(const std::string& volume);
// The same for a file that must be a plain file: a link, a FIFO or a device
// at the name is refused with EFOpenError before anything is read.
std::unique_ptr<TStream> OpenPlainVolumeFile(const std::string& volume);

// A stream that another keeps open, read in its place: the owner checked it
// and holds it, and whoever reads this reads those very bytes. Starts at 0.
class TBorrowedStream : public TStream {
 public:
  // stream must outlive this.
  explicit TBorrowedStream(TStream& stream);
  std::size_t Read(void* buffer, std::size_t count) override;
  std::size_t Write(const void* buffer, std::size_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;

 private:
  TStream& stream_;
};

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
TEntryRecord ReadEntryRecord(TBufferedReader& reader);

// Reads the four signature bytes of a file's data; throws EBackupFile
// ("Invalid archive type") unless they read "EC2" up to a zero byte.
void ReadDataSignature(TBufferedReader& reader);

// One block of a file's data as it is handed on.
struct TBlock {
  std::int32_t Length = 0;                // as stored
  const std::uint8_t* Content = nullptr;  // stored bytes, or what inflate produced
  std::size_t Size = 0;                   // bytes at Content; 0 for a skipped block
  TInflateStatus Status = TInflateStatus::Complete;
};

// A block's payload as stored and its content once inflated, each of the
// largest size a block may have; reused from one block to the next.
struct TBlockBuffers {
  TBlockBuffers();
  std::unique_ptr<std::uint8_t[]> in;
  std::unique_ptr<std::uint8_t[]> out;
};

// Inflates a compressed block's payload into out (kMaxBlockSize bytes).
TInflateResult InflateBlock(const TBlockCodec& codec, const std::uint8_t* payload, std::size_t size,
                            std::uint8_t* out);

// Hands on what InflateBlock made of a block at out. Throws EBackupFile
// ("Invalid archive type") for content past the buffer: that block is not
// of this format.
void HandInflated(const TInflateResult& inflated, const std::uint8_t* out, TBlock& block);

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

// One file's data read straight from a stream, block by block.
class TStreamData : public TFileData {
 public:
  // reader and codec must outlive this.
  TStreamData(TBufferedReader& reader, const TBlockCodec& codec) : reader_(reader), codec_(codec) {}
  void StartData() override { ReadDataSignature(reader_); }
  bool NextBlock(TBlock& block, bool content) override;

 private:
  TBufferedReader& reader_;
  const TBlockCodec& codec_;
  TBlockBuffers buffers_;
};

// What a walk does at a volume marker, once the volume it was reading is
// closed: told the next volume's name and its disk number, it returns false
// to end the walk there. The walk then opens that volume through its opener
// (EFOpenError naming it when it is missing); a null volume stops the walk.
using TNextVolumeEvent = std::function<bool(const std::string& volume, std::uint16_t disk_id)>;

enum class TArchiveStep {
  Entry,      // a file or the file list: its data follows
  Continued,  // the last entry's data goes on in the next volume
  End,        // the archive's end record
  Stopped,    // the next-volume event asked to stop
};

// The volumes of one archive, read in order as the caller asks.
class TArchiveReader : public TFileData {
 public:
  // Opens the first volume through open_volume and reads its header
  // (EBackupFile "Cannot read archive" on any failure, a null volume
  // included); every continuation is opened through it too. codec must
  // outlive the reader.
  TArchiveReader(const std::string& first_volume, const TBlockCodec& codec,
                 TVolumeOpener open_volume = OpenVolumeFile);

  const TArchiveHeader& Header() const { return header_; }
  const std::string& CurrentVolume() const { return current_volume_; }
  const TBlockCodec& Codec() const { return codec_; }

  // The next step of the archive, past padding records. The data of an
  // entry must be read to its end (StartData, NextBlock until false) before
  // the next step. A volume marker before any entry, one that is malformed,
  // or one naming a volume read already throws EBackupFile ("Invalid archive
  // type"), before the volume is closed and next_volume is asked.
  TArchiveStep Next(TEntryRecord& record, const TNextVolumeEvent& next_volume);

  void StartData() override { ReadDataSignature(*volume_); }
  bool NextBlock(TBlock& block, bool content) override;

  // For a reader ahead of the caller, which reads the records and blocks
  // through these and takes its steps when the caller reaches them.
  // The next record past padding.
  TEntryRecord ReadRecord();
  // The step record (just read) is, once the caller reaches it: a marker
  // moves on to the next volume.
  TArchiveStep StepAt(const TEntryRecord& record, const TNextVolumeEvent& next_volume);
  TBufferedReader& Volume() { return *volume_; }

 private:
  TArchiveStep EnterNextVolume(const std::string& marker, const TNextVolumeEvent& next_volume);

  const TBlockCodec& codec_;
  TVolumeOpener open_volume_;
  TArchiveHeader header_;
  std::unique_ptr<TBufferedReader> volume_;
  std::string current_volume_;
  std::set<std::string> volumes_read_;
  bool have_entry_ = false;
  TBlockBuffers buffers_;
};

}  // namespace backup
