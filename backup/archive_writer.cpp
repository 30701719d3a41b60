// The writing side of TBackupFile: publishers pack their files with it.
#include <algorithm>
#include <exception>
#include <limits>
#include <optional>
#include <stdexcept>

#include "backup/archive_format.h"
#include "backup/backup.h"
#include "backup/block_codec.h"
#include "backup/cp1254.h"
#include "backup/dos_date.h"
#include "backup/file_system.h"
#include "backup/pack_ahead.h"
#include "backup/path_rules.h"
#include "backup/source_measure.h"
#include "backup/worker_pool.h"

namespace backup {
namespace {

constexpr std::int64_t kIntSize = 4;
// NameLength and "NEXT:DISKnnn".
constexpr std::int64_t kMarkerRecord = kIntSize + 12;
// What must stay free inside a file's data so the volume can still be closed:
// the data's end record and a volume marker.
constexpr std::int64_t kCloseReserve = kIntSize + kMarkerRecord;
constexpr int kMaxVolumes = 999;

// No level: the blocks are stored as they are.
std::optional<TDeflateLevel> DeflateLevel(TCompressionLevel level) {
  switch (level) {
    case clFastest:
      return TDeflateLevel::Fastest;
    case clDefault:
      return TDeflateLevel::Default;
    case clMax:
      return TDeflateLevel::Max;
    case clNone:
      break;
  }
  return std::nullopt;
}

// Blocks read and deflated ahead of the writer, per thread: enough to keep
// every worker busy while the writer waits for the oldest.
constexpr std::size_t kBlocksAheadPerThread = 4;

std::string EncodeName(const std::string& text, const char* what) {
  const std::optional<std::string> bytes = Utf8ToCp1254(text);
  if (!bytes) {
    throw EBackupFile(std::string(what) + " \"" + text +
                      "\" has a character that Windows-1254 cannot store");
  }
  return *bytes;
}

// Gathers the archive's many small records (a file's name, date, signature
// and block lengths) into few writes: packing small files made one system
// call for each of them.
class TBufferedVolume : public TStream {
 public:
  explicit TBufferedVolume(const std::string& name) : file_(name, TFileMode::fmCreate) {
    buffer_.reserve(kBufferSize);
  }

  std::size_t Read(void*, std::size_t) override {
    throw std::logic_error("TBufferedVolume: a volume being written is not read");
  }

  // Takes every byte: a failing write throws (EWriteError) when the buffer
  // reaches the file.
  std::size_t Write(const void* buffer, std::size_t count) override {
    if (buffer_.size() + count > kBufferSize) Flush();
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    if (count >= kBufferSize) {
      file_.WriteBuffer(bytes, count);
    } else {
      buffer_.insert(buffer_.end(), bytes, bytes + count);
    }
    return count;
  }

  std::int64_t Seek(std::int64_t, TSeekOrigin) override {
    throw std::logic_error("TBufferedVolume: a volume is written in order");
  }

  void Flush() {
    file_.WriteBuffer(buffer_.data(), buffer_.size());
    buffer_.clear();
  }

 private:
  static constexpr std::size_t kBufferSize = 64 * 1024;

  TFileStream file_;
  std::vector<std::uint8_t> buffer_;
};

struct TMeasuredItems {
  std::vector<std::string> Names;  // as stored
  std::vector<std::int64_t> Sizes;
  std::vector<std::int32_t> Dates;
  std::int64_t Total = 0;
};

// Checks each item's name and measures its file, in the items' order: the
// first item that fails is the one named, whatever the workers met first.
TMeasuredItems MeasureItems(const std::vector<TBackupItem>& items, TFileMode source_mode,
                            TWorkerPool* pool) {
  TMeasuredItems measured;
  TSourceMeasure measure(items, source_mode, pool);
  for (const TBackupItem& item : items) {
    const std::string name = EncodeName(item.StoredName, "The name");
    if (name.empty() || IsFileList(name) || IsVolumeMarker(name) ||
        name.find('\0') != std::string::npos) {
      throw EBackupFile("The name \"" + item.StoredName + "\" cannot be stored in an archive");
    }
    const TSourceSize source = measure.Next();
    measured.Names.push_back(name);
    measured.Sizes.push_back(source.Size);
    measured.Dates.push_back(source.Date);
    measured.Total += source.Size;
  }
  return measured;
}

}  // namespace

// Lays out the archive over as many volumes as MaxSize asks for. A volume
// only ever breaks inside a file's data, so each continuation volume starts
// with data that continues the entry read last, as readers expect.
class TBackupFile::TArchiveWriter {
 public:
  TArchiveWriter(const std::string& archive_name, std::int32_t max_size, int first_volume,
                 int last_volume, const TBlockPacker& packer)
      : first_name_(archive_name),
        max_size_(max_size),
        packer_(packer),
        volume_number_(first_volume - 1),
        first_volume_(first_volume),
        last_volume_(last_volume) {
    if (first_volume < 2 || last_volume < first_volume || last_volume > kMaxVolumes) {
      throw EBackupFile("Volume numbers " + std::to_string(first_volume) + " to " +
                        std::to_string(last_volume) + " are not a range within 2 to " +
                        std::to_string(kMaxVolumes));
    }
    OpenVolume(archive_name);
  }

  ~TArchiveWriter() {
    if (!finished_) Abandon();
  }

  void WriteHeader(const std::string& title, std::int32_t total_size) {
    WriteInt32(*out_, static_cast<std::int32_t>(title.size()));
    Put(title);
    WriteInt32(*out_, total_size);
    WriteInt32(*out_, 0);  // header value
    pos_ += 3 * kIntSize;
  }

  void BeginEntry(const std::string& name, std::int32_t date) {
    const std::int64_t head = kIntSize + static_cast<std::int64_t>(name.size()) + kIntSize + 4;
    // Room for the head, one content byte in a block, and closing the volume.
    const std::int64_t need = head + kIntSize + 1 + kCloseReserve;
    if (Room() < need) {
      if (!have_entry_) throw TooSmall();
      // The volume breaks between entries: the next one continues the last
      // entry with empty data.
      NextVolume();
      Signature();
      EndData();
      if (Room() < need) throw TooSmall();
    }
    WriteInt32(*out_, static_cast<std::int32_t>(name.size()));
    Put(name);
    WriteInt32(*out_, date);
    pos_ += 2 * kIntSize;
    Signature();
    have_entry_ = true;
  }

  // Adds up to 16384 bytes of the current entry's content.
  void Content(const std::uint8_t* data, std::size_t size) {
    Content(data, size, packer_(data, size));
  }

  // The same with the block already deflated (or empty to store it). What
  // does not fit the volume's room is stored up to the break; the rest
  // becomes a block of its own, deflated then.
  void Content(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t> packed) {
    while (size > 0) {
      const std::int64_t room = Room() - kIntSize - kCloseReserve;
      if (!packed.empty() && room >= static_cast<std::int64_t>(packed.size())) {
        Block(static_cast<std::int32_t>(packed.size()), packed.data(), packed.size());
        return;
      }
      // Stored, in full or as much as still fits in this volume.
      const std::size_t take = static_cast<std::size_t>(
          std::clamp<std::int64_t>(room, 0, static_cast<std::int64_t>(size)));
      if (take > 0) Block(-static_cast<std::int32_t>(take), data, take);
      data += take;
      size -= take;
      if (size == 0) return;
      EndData();
      NextVolume();
      Signature();
      if (Room() - kIntSize - kCloseReserve < 1) throw TooSmall();
      packed = packer_(data, size);
    }
  }

  void EndEntry() { EndData(); }

  void Finish() {
    WriteInt32(*out_, 0);
    out_->Flush();
    out_.reset();
    finished_ = true;
  }

  // Removes every volume written: a half-made archive must not pass for one.
  void Abandon() {
    out_.reset();
    for (const std::string& name : written_) RemoveFile(name);
    finished_ = true;
  }

 private:
  std::int64_t Room() const {
    return max_size_ > 0 ? max_size_ - pos_ : std::numeric_limits<std::int64_t>::max();
  }

  EBackupFile TooSmall() const {
    return EBackupFile("Volume size " + std::to_string(max_size_) +
                       " is too small for the archive's header or one of its entries");
  }

  void OpenVolume(const std::string& name) {
    if (out_) out_->Flush();
    out_ = std::make_unique<TBufferedVolume>(name);
    written_.push_back(name);
    pos_ = 0;
  }

  void NextVolume() {
    if (++volume_number_ > last_volume_) {
      throw EBackupFile("Volume size " + std::to_string(max_size_) +
                        " needs more continuation volumes than the numbers " +
                        std::to_string(first_volume_) + " to " + std::to_string(last_volume_) +
                        " allow");
    }
    const std::string digits = FormatVolumeDigits(volume_number_);
    const std::string marker = std::string(kVolumeMarker) + digits;
    WriteInt32(*out_, static_cast<std::int32_t>(marker.size()));
    Put(marker);
    pos_ += kIntSize;
    OpenVolume(NextVolumeName(first_name_, digits));
  }

  void Signature() {
    out_->WriteBuffer(kSignature, sizeof kSignature);
    pos_ += sizeof kSignature;
  }

  void Block(std::int32_t length, const std::uint8_t* payload, std::size_t size) {
    WriteInt32(*out_, length);
    out_->WriteBuffer(payload, size);
    pos_ += kIntSize + static_cast<std::int64_t>(size);
  }

  void EndData() {
    WriteInt32(*out_, 0);
    pos_ += kIntSize;
  }

  void Put(const std::string& bytes) {
    out_->WriteBuffer(bytes.data(), bytes.size());
    pos_ += static_cast<std::int64_t>(bytes.size());
  }

  std::string first_name_;
  std::int64_t max_size_;
  TBlockPacker packer_;
  std::unique_ptr<TBufferedVolume> out_;
  std::vector<std::string> written_;
  std::int64_t pos_ = 0;
  int volume_number_;
  const int first_volume_;
  const int last_volume_;
  bool have_entry_ = false;
  bool finished_ = false;
};

bool TBackupFile::Backup(const std::vector<TBackupItem>& Items, const std::string& ArchiveName) {
  const std::string title = EncodeName(FBackupTitle, "The title");
  // One thread reads and writes in order; with more, workers measure, read
  // and deflate ahead.
  const unsigned threads = ResolveThreads(FThreads);
  std::optional<TWorkerPool> pool;
  // A pool that would not start is reported after the files' own errors, as
  // when it was started after measuring them.
  std::exception_ptr no_pool;
  if (threads > 1) {
    try {
      pool.emplace(threads);
    } catch (const EThreadError&) {
      no_pool = std::current_exception();
    }
  }
  const TMeasuredItems measured = MeasureItems(Items, SourceMode(), pool ? &*pool : nullptr);
  const std::vector<std::string>& names = measured.Names;
  const std::vector<std::int64_t>& sizes = measured.Sizes;
  const std::vector<std::int32_t>& dates = measured.Dates;
  const std::int64_t total = measured.Total;
  if (total > std::numeric_limits<std::int32_t>::max()) {
    throw EBackupFile("The files add up to more than an archive can hold (2 GiB)");
  }
  if (no_pool) std::rethrow_exception(no_pool);

  FContinue = true;
  FError = 0;
  FTotalSize = static_cast<std::int32_t>(total);
  FWritten = 0;
  const TBlockPacker packer{*FBlockCodec, DeflateLevel(FCompressionLevel)};
  TArchiveWriter writer(ArchiveName, FMaxSize, FFirstVolume, FLastVolume, packer);
  writer.WriteHeader(title, FTotalSize);
  // The pool may have fewer workers than asked for when the system would not start them all.
  const std::size_t window = kBlocksAheadPerThread * (pool ? pool->Workers() : 1);
  TPackAhead files(Items, sizes, SourceMode(), packer, pool ? &*pool : nullptr, window);
  for (std::size_t i = 0; i < Items.size() && FContinue; ++i) {
    FFileName = Items[i].SourcePath;
    files.OpenNextFile();
    writer.BeginEntry(names[i], dates[i]);
    std::int64_t left = sizes[i];
    do {
      TPackedBlock& block = files.NextBlock();
      const std::size_t n = block.Content.size();
      writer.Content(block.Content.data(), n, std::move(block.Packed));
      left -= static_cast<std::int64_t>(n);
      FWritten += static_cast<std::int64_t>(n);
      FUi.ProcessMessages();
      if (OnProgress) OnProgress(*this, FFileName, Percent(), FContinue);
    } while (left > 0 && FContinue);
    writer.EndEntry();
  }
  if (!FContinue) {
    writer.Abandon();
    return false;
  }

  std::string list;
  for (const std::string& name : names) list += name + "\r\n";
  const std::int32_t newest =
      dates.empty() ? PackDateTime({}) : *std::max_element(dates.begin(), dates.end());
  writer.BeginEntry(kFileListName, newest);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(list.data());
  for (std::size_t done = 0; done < list.size(); done += kMaxBlockSize) {
    writer.Content(bytes + done, std::min(kMaxBlockSize, list.size() - done));
  }
  writer.EndEntry();
  writer.Finish();
  return true;
}

}  // namespace backup
