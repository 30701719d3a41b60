/*
 * Reads an archive front to back: the first volume's header, then entry records, each file's
 * signature and blocks, and on into further volumes. A record's length and name decide what
 * follows it. After a file or the file list the caller runs StartData, then NextBlock until it
 * returns false, because the next record is read from wherever the stream then stands. ReadBlock
 * and the free functions keep no position of their own, so TStreamData and TArchiveReader share
 * them over different readers. A volume marker leads to EnterNextVolume, which checks it, closes
 * the file and opens the next one.
 */
#include "backup/archive_reader.h"

#include <cstring>

#include "backup/archive_format.h"
#include "backup/exceptions.h"

namespace backup {

std::unique_ptr<TStream> OpenVolumeFile(const std::string& volume) {
  return std::make_unique<TFileStream>(volume, TFileMode::fmOpenReadDenyWrite);
}

std::unique_ptr<TStream> OpenPlainVolumeFile(const std::string& volume) {
  return std::make_unique<TFileStream>(volume, TFileMode::fmOpenReadPlainFile);
}

TBorrowedStream::TBorrowedStream(TStream& stream) : stream_(stream) {
  stream_.Seek(0, TSeekOrigin::soBeginning);
}

std::size_t TBorrowedStream::Read(void* buffer, std::size_t count) {
  return stream_.Read(buffer, count);
}

std::size_t TBorrowedStream::Write(const void* buffer, std::size_t count) {
  return stream_.Write(buffer, count);
}

std::int64_t TBorrowedStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  return stream_.Seek(offset, origin);
}

namespace {

// Reads the first volume's header; any failure is EBackupFile ("Cannot read
// archive").
std::unique_ptr<TBufferedReader> OpenFirstVolume(const std::string& name,
                                                 const TVolumeOpener& open_volume,
                                                 TArchiveHeader& header) {
  try {
    std::unique_ptr<TStream> stream = open_volume(name);
    // A null volume joins the other failures here, so the catch below turns it into the same
    // EBackupFile.
    if (!stream) throw EFOpenError("Cannot open file \"" + name + "\".");
    auto reader = std::make_unique<TBufferedReader>(std::move(stream));
    const std::int32_t title_length = reader->ReadInt32();
    // Checked before the cast to size_t further down, where a negative length would become a huge
    // count.
    if (title_length < 0) throw EReadError();
    // Nobody reads a title that long; it is passed over, not kept.
    if (title_length <= kMaxNameLength) {
      header.Title = reader->ReadName(title_length);
    } else {
      // The title's bytes must still be consumed, or the two numbers after it would be read from
      // inside the title.
      reader->Skip(static_cast<std::size_t>(title_length));
    }
    header.TotalSize = reader->ReadInt32();
    header.HeaderValue = reader->ReadInt32();
    return reader;
  } catch (const Exception&) {
    throw EBackupFile(kCannotReadArchive);
  }
}

}  // namespace

TEntryRecord ReadEntryRecord(TBufferedReader& reader) {
  TEntryRecord record;
  const std::int32_t name_length = reader.ReadInt32();
  // The record still has its default kind, End, so a zero length needs nothing set.
  if (name_length == 0) return record;
  if (name_length < 0) {
    // Only the length itself is consumed: the next record starts right after these four bytes.
    record.Kind = TEntryKind::Padding;
    return record;
  }
  record.Name = reader.ReadName(name_length);
  if (IsVolumeMarker(record.Name)) {
    record.Kind = TEntryKind::VolumeMarker;
    // A marker carries no date, so reading one here would eat into whatever follows the name.
    return record;
  }
  record.FileDate = reader.ReadInt32();
  record.Kind = IsFileList(record.Name) ? TEntryKind::FileList : TEntryKind::File;
  return record;
}

void ReadDataSignature(TBufferedReader& reader) {
  char b[4];
  reader.Read(b, sizeof b);
  // The comparison stops at the first zero byte. "EC2" and a zero passes, while "EC2x" is four
  // characters long and is refused.
  if (std::string(b, strnlen(b, sizeof b)) != "EC2") throw EBackupFile(kInvalidArchiveType);
}

TBlockBuffers::TBlockBuffers()
    : in(new std::uint8_t[kMaxBlockSize]), out(new std::uint8_t[kMaxBlockSize]) {}

TInflateResult InflateBlock(const TBlockCodec& codec, const std::uint8_t* payload, std::size_t size,
                            std::uint8_t* out) {
  // The output limit is the buffer's size; content that would pass it comes back as TooLarge,
  // which HandInflated refuses.
  return codec.Inflate(payload, size, out, kMaxBlockSize);
}

void HandInflated(const TInflateResult& inflated, const std::uint8_t* out, TBlock& block) {
  if (inflated.status == TInflateStatus::TooLarge) throw EBackupFile(kInvalidArchiveType);
  // Other statuses are handed on with the bytes produced so far, and the caller must look at
  // Status before relying on them.
  block.Content = out;
  block.Size = inflated.produced;
  block.Status = inflated.status;
}

namespace {

// Reads one block where the reader stands: its payload borrowed in place
// when it can be, inflated into buffers.out.
bool ReadBlock(TBufferedReader& reader, bool content, const TBlockCodec& codec,
               TBlockBuffers& buffers, TBlock& block) {
  const std::int32_t length = reader.ReadInt32();
  if (length == 0) return false;
  const std::size_t size = BlockPayloadSize(length);
  // Clears what the previous block left, so a skipped block shows no content and size 0.
  block = TBlock{};
  block.Length = length;
  if (!content) {
    reader.Skip(size);
    return true;
  }
  const std::uint8_t* payload = reader.Borrow(size, buffers.in.get());
  // The sign tells how the payload is stored: -100 means 100 bytes kept as they are, 100 means 100
  // compressed bytes. Stored bytes are handed on without a copy.
  if (length < 0) {
    block.Content = payload;
    block.Size = size;
    return true;
  }
  HandInflated(InflateBlock(codec, payload, size, buffers.out.get()), buffers.out.get(), block);
  return true;
}

}  // namespace

bool TStreamData::NextBlock(TBlock& block, bool content) {
  return ReadBlock(reader_, content, codec_, buffers_, block);
}

TArchiveReader::TArchiveReader(const std::string& first_volume, const TBlockCodec& codec,
                               TVolumeOpener open_volume)
    : codec_(codec),
      open_volume_(std::move(open_volume)),
      current_volume_(first_volume),
      volumes_read_{first_volume} {
  // The open_volume parameter has been moved from by now, so the member is passed.
  volume_ = OpenFirstVolume(first_volume, open_volume_, header_);
}

TArchiveStep TArchiveReader::Next(TEntryRecord& record, const TNextVolumeEvent& next_volume) {
  record = ReadRecord();
  return StepAt(record, next_volume);
}

bool TArchiveReader::NextBlock(TBlock& block, bool content) {
  return ReadBlock(*volume_, content, codec_, buffers_, block);
}

TEntryRecord TArchiveReader::ReadRecord() {
  TEntryRecord record;
  // Padding never reaches the caller, so StepAt has no step of its own for it.
  do {
    record = ReadEntryRecord(*volume_);
  } while (record.Kind == TEntryKind::Padding);
  // Records are read in order, so every entry before a marker is seen
  // before it, however far ahead the caller reads.
  if (record.Kind == TEntryKind::File || record.Kind == TEntryKind::FileList) have_entry_ = true;
  return record;
}

TArchiveStep TArchiveReader::StepAt(const TEntryRecord& record,
                                    const TNextVolumeEvent& next_volume) {
  switch (record.Kind) {
    case TEntryKind::End:
      return TArchiveStep::End;
    case TEntryKind::VolumeMarker:
      return EnterNextVolume(record.Name, next_volume);
    case TEntryKind::Padding:  // passed over by ReadRecord
    case TEntryKind::FileList:
    case TEntryKind::File:
      break;
  }
  return TArchiveStep::Entry;
}

TArchiveStep TArchiveReader::EnterNextVolume(const std::string& marker,
                                             const TNextVolumeEvent& next_volume) {
  // Checked before anything is closed or asked: malformed input stops here.
  if (!have_entry_) throw EBackupFile(kInvalidArchiveType);
  const std::string digits = VolumeDigits(marker);
  const std::string next = NextVolumeName(current_volume_, digits);
  // Volumes that name each other would be read round and round.
  if (volumes_read_.count(next) != 0) throw EBackupFile(kInvalidArchiveType);
  // From here until the new reader is made volume_ is null, and nothing may be read through it.
  // Closing comes before the event, so the old file is no longer held while the caller is asked.
  volume_.reset();
  // Three digits: this cannot fail.
  const auto disk_id = static_cast<std::uint16_t>(std::stoi(digits));
  if (!next_volume(next, disk_id)) return TArchiveStep::Stopped;
  std::unique_ptr<TStream> stream = open_volume_(next);
  if (!stream) return TArchiveStep::Stopped;
  // No header is read from a continuation: the caller goes straight on with StartData.
  volume_ = std::make_unique<TBufferedReader>(std::move(stream));
  // Recorded only once the volume is open, so a failed open leaves CurrentVolume at the last
  // volume read.
  current_volume_ = next;
  volumes_read_.insert(next);
  return TArchiveStep::Continued;
}

}  // namespace backup
