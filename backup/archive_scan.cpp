#include "archive_scan.h"

#include <memory>
#include <set>

#include "archive_format.h"
#include "block_codec.h"
#include "cp1254.h"
#include "exceptions.h"
#include "stream.h"

namespace backup {
namespace {

class TArchiveScanner {
 public:
  TArchiveScanner(const std::string& archive_name, const TScanProgress& on_block)
      : volume_name_(archive_name),
        on_block_(on_block),
        volumes_read_{archive_name},
        in_(kMaxBlockSize),
        out_(kMaxBlockSize) {}

  TArchiveSummary Scan() {
    ReadHeader();
    std::int32_t name_length = 0;
    do {
      name_length = ReadInt32(*volume_);
      if (name_length > 0) {
        const std::string name = ReadName(*volume_, name_length);
        if (IsVolumeMarker(name)) {
          NextVolume(name);
        } else {
          TArchiveEntry entry;
          entry.StoredName = name;
          entry.IsFileList = IsFileList(name);
          entry.FileDate = ReadInt32(*volume_);
          summary_.Entries.push_back(entry);
          ReadData();
        }
      }
    } while (name_length != 0);
    return summary_;
  }

 private:
  void ReadHeader() {
    try {
      volume_ = std::make_unique<TFileStream>(volume_name_, TFileMode::fmOpenReadDenyWrite);
      const std::int32_t title_length = ReadInt32(*volume_);
      if (title_length < 0 || title_length > volume_->Remaining()) throw EReadError();
      summary_.Title = ReadName(*volume_, title_length);
      summary_.TotalSize = ReadInt32(*volume_);
      ReadInt32(*volume_);
    } catch (const Exception&) {
      throw EBackupFile(kCannotReadArchive);
    }
  }

  void NextVolume(const std::string& marker) {
    if (summary_.Entries.empty()) throw EBackupFile(kInvalidArchiveType);
    volume_name_ = NextVolumeName(volume_name_, VolumeDigits(marker));
    // Volumes that name each other would be read round and round.
    if (!volumes_read_.insert(volume_name_).second) throw EBackupFile(kInvalidArchiveType);
    volume_ = std::make_unique<TFileStream>(volume_name_, TFileMode::fmOpenReadDenyWrite);
    ++summary_.Volumes;
    ReadData();
  }

  void ReadData() {
    TArchiveEntry& entry = summary_.Entries.back();
    try {
      ReadSignature(*volume_);
      for (std::int32_t length = ReadInt32(*volume_); length != 0; length = ReadInt32(*volume_)) {
        const std::size_t size = BlockPayloadSize(length);
        const auto n = static_cast<std::int64_t>(ReadBlock(length, size));
        entry.Size += n;
        read_ += n;
        if (on_block_) on_block_(read_, summary_.TotalSize);
      }
    } catch (const EBackupFile& e) {
      throw EBackupFile(std::string(e.what()) + ": " + Cp1254ToUtf8(entry.StoredName));
    }
  }

  std::size_t ReadBlock(std::int32_t length, std::size_t size) {
    volume_->ReadBuffer(in_.data(), size);
    if (length < 0) return size;
    const TInflateResult result = InflateBlock(in_.data(), size, out_.data(), out_.size());
    if (result.status == TInflateStatus::TooLarge) throw EBackupFile(kInvalidArchiveType);
    if (result.status != TInflateStatus::Complete) throw EBackupFile("Compression error");
    return result.produced;
  }

  std::string volume_name_;
  const TScanProgress& on_block_;
  std::set<std::string> volumes_read_;
  std::unique_ptr<TFileStream> volume_;
  TArchiveSummary summary_;
  std::int64_t read_ = 0;
  std::vector<std::uint8_t> in_;
  std::vector<std::uint8_t> out_;
};

}  // namespace

TArchiveSummary ScanArchive(const std::string& archive_name, const TScanProgress& on_block) {
  return TArchiveScanner(archive_name, on_block).Scan();
}

}  // namespace backup
