#include "backup.h"

#include <algorithm>
#include <set>
#include <stdexcept>

#include "archive_format.h"
#include "block_codec.h"
#include "file_system.h"
#include "path_rules.h"

namespace backup {

// What one Restore call carries from entry to entry.
struct TBackupFile::TRestoreRun {
  std::string dest_dir;
  std::string volume_name;
  std::unique_ptr<TFileStream> volume;
  std::set<std::string> volumes_read;
  bool do_restore = true;   // kept from one entry to the next
  bool have_entry = false;  // a file (or file-list) entry has been read
  std::int32_t file_date = 0;
};

namespace {

std::unique_ptr<TFileStream> OpenFirstVolume(const std::string& archive_name,
                                             std::int32_t& total_size) {
  try {
    auto volume = std::make_unique<TFileStream>(archive_name, TFileMode::fmOpenReadDenyWrite);
    const std::int32_t title_length = ReadInt32(*volume);
    if (title_length < 0 || title_length > volume->Remaining()) throw EReadError();
    volume->Seek(title_length, TSeekOrigin::soCurrent);
    total_size = ReadInt32(*volume);
    ReadInt32(*volume);  // header value: the archiver's own
    return volume;
  } catch (const Exception&) {
    throw EBackupFile(kCannotReadArchive);
  }
}

// The folder below which nothing may be a link: the destination, when the
// target lies below it. A target an OnRestoreFile handler moved elsewhere, or
// a run without a destination, has no such boundary.
std::string LinkFreeBase(const std::string& target, const std::string& dest_dir) {
  if (dest_dir.empty() || target.size() <= dest_dir.size() ||
      target.compare(0, dest_dir.size(), dest_dir) != 0) {
    return std::string();
  }
  return dest_dir;
}

}  // namespace

TBackupFile::TBackupFile(TBackupUi& ui)
    : FUi(ui), FInBuffer(kMaxBlockSize), FOutBuffer(kMaxBlockSize) {}

void TBackupFile::SetBackupMode(TBackupMode value) {
  if (value == FBackupMode) return;
  FBackupMode = value;
  if (value == bmIncremental) FSetArchiveFlag = true;
}

std::string TBackupFile::ErrorText(std::int32_t Code) {
  switch (Code) {
    case 1:
      return "Cannot read file";
    case 2:
      return "Overwriting file failed";
    case 3:
      return "Cannot read archive";
    case 4:
      return "Cannot write to archive";
    case 5:
      return "Invalid archive type";
    case 6:
      return "Compression error";
    case 7:
      return "Cannot create temporary file to save the file IDs";
    default:
      return std::string();
  }
}

void TBackupFile::ReportError(std::int32_t Code) {
  const std::string text = ErrorText(Code);
  if (OnError) {
    OnError(*this, Code, text);
  } else {
    FUi.ShowError(text);
  }
}

void TBackupFile::Fail(std::int32_t code) {
  FError = code;
  FContinue = false;
}

bool TBackupFile::Restore(const std::string& ArchiveName, const std::string& DestDir) {
  TRestoreRun run;
  run.dest_dir = IncludeTrailingDelimiter(DestDir);
  FError = 0;
  FContinue = true;
  if (!FileExists(ArchiveName)) return false;

  run.volume_name = ArchiveName;
  run.volume = OpenFirstVolume(ArchiveName, FTotalSize);
  run.volumes_read.insert(ArchiveName);
  FWritten = 0;
  std::int32_t name_length = 0;
  do {
    name_length = ReadInt32(*run.volume);
    if (name_length > 0) {
      const std::string name = ReadName(*run.volume, name_length);
      if (IsVolumeMarker(name)) {
        ContinueInNextVolume(run, name);
      } else {
        RestoreEntry(run, name);
      }
    }
  } while (name_length != 0 && FContinue);
  run.volume.reset();

  const bool result = FError == 0 && FContinue;
  if (OnProgress) OnProgress(*this, std::string(), 100, FContinue);
  if (FError != 0) ReportError(FError);
  return result;
}

void TBackupFile::RestoreEntry(TRestoreRun& run, const std::string& name) {
  const std::int32_t file_date = ReadInt32(*run.volume);
  run.file_date = file_date;
  run.have_entry = true;
  if (IsFileList(name)) {
    run.do_restore = false;
  } else {
    const std::optional<std::string> target = TargetPath(run.dest_dir, name, FRestoreFullPath);
    if (!target) {
      // The name would put the file outside the destination folder, or
      // where Windows reads it as another name or a device.
      run.do_restore = false;
      Fail(1);
      return;
    }
    FFileName = *target;
    run.do_restore = DecideRestore(FFileName, file_date);
    if (OnRestoreFile) OnRestoreFile(*this, FFileName, file_date, run.do_restore);
  }
  if (run.do_restore) {
    // Folders below the destination are made when the file is opened, never
    // through a link; the destination itself, or the folder of a target
    // without a boundary, is made here as the user or handler chose it.
    const std::string base = LinkFreeBase(FFileName, run.dest_dir);
    const std::string folder = base.empty() ? ExtractFilePath(FFileName) : base;
    ForceDirectories(folder);
    // Skipping the file would end the run as a success with the file missing.
    if (!DirectoryExists(folder)) {
      run.do_restore = false;
      Fail(1);
      return;
    }
  }
  if (run.do_restore) {
    WriteFile(run, file_date);
  } else {
    RestoreFileData(*run.volume, nullptr, false);
  }
}

bool TBackupFile::DecideRestore(const std::string& target, std::int32_t file_date) const {
  const bool exists = FileExists(target);
  const std::int32_t age = FileAge(target);
  switch (FRestoreMode) {
    case rmAll:
      return true;
    case rmNoOverwrite:
      return !exists;
    case rmNewer:
      return !exists || age < file_date;
    case rmExisting:
      return exists;
    case rmExistingNewer:
      return exists && age < file_date;
  }
  return false;
}

void TBackupFile::WriteFile(TRestoreRun& run, std::int32_t file_date) {
  std::unique_ptr<TFileStream> target;
  try {
    target = OpenTarget(run, TFileMode::fmCreate);
    target->Seek(0, TSeekOrigin::soBeginning);
    RestoreFileData(*run.volume, target.get(), true);
  } catch (...) {
    // Whatever failed, a link or device in the way included, the run stops
    // with "Cannot read file"; files written before stay as they are.
    Fail(1);
  }
  if (target) FinishFile(target, file_date);
}

std::unique_ptr<TFileStream> TBackupFile::OpenTarget(const TRestoreRun& run, TFileMode mode) const {
  const std::string base = LinkFreeBase(FFileName, run.dest_dir);
  return OpenTargetFile(base, FFileName.substr(base.size()), mode);
}

void TBackupFile::FinishFile(std::unique_ptr<TFileStream>& target, std::int32_t file_date) {
  if (OnFileRestored) OnFileRestored(*this, FFileName, target);
  if (!target) return;
  target->SetDate(file_date);
  target.reset();
}

void TBackupFile::ContinueInNextVolume(TRestoreRun& run, const std::string& marker) {
  // Checked before anything is closed or asked: malformed input stops here.
  if (!run.have_entry) throw EBackupFile(kInvalidArchiveType);
  const std::string digits = VolumeDigits(marker);
  // Volumes that name each other would be read round and round.
  if (run.volumes_read.count(NextVolumeName(run.volume_name, digits)) != 0) {
    throw EBackupFile(kInvalidArchiveType);
  }
  run.volume.reset();

  // "002" asks for disk 2; all three are digits, so this cannot fail.
  const auto disk_id = static_cast<std::uint16_t>(std::stoi(digits));
  do {
    if (OnNeedDisk) {
      OnNeedDisk(*this, disk_id, FContinue);
    } else {
      FContinue = FUi.AskVolume(VolumePromptText(disk_id));
    }
    run.volume_name = NextVolumeName(run.volume_name, digits);
  } while (!FileExists(run.volume_name) && FContinue);
  if (!FContinue) return;

  run.volume = std::make_unique<TFileStream>(run.volume_name, TFileMode::fmOpenReadDenyWrite);
  run.volumes_read.insert(run.volume_name);
  if (!run.do_restore) {
    RestoreFileData(*run.volume, nullptr, false);
    return;
  }
  // A link that took the file's place meanwhile is refused like any other
  // open error, which leaves Restore.
  std::unique_ptr<TFileStream> target = OpenTarget(run, TFileMode::fmOpenWrite);
  target->Seek(0, TSeekOrigin::soEnd);
  try {
    RestoreFileData(*run.volume, target.get(), true);
  } catch (...) {
    FinishFile(target, run.file_date);
    throw;
  }
  FinishFile(target, run.file_date);
}

void TBackupFile::RestoreFileData(TStream& Source, TStream* Target, bool Write) {
  if (Write && Target == nullptr) throw std::invalid_argument("RestoreFileData: no target");
  ReadSignature(Source);
  std::int32_t block_length = 0;
  do {
    block_length = ReadInt32(Source);
    std::size_t count = 0;
    if (block_length != 0) {
      const std::size_t size = BlockPayloadSize(block_length);
      if (Write) {
        count = WriteBlock(Source, *Target, block_length, size);
      } else {
        SkipBytes(Source, size);
      }
    }
    FUi.ProcessMessages();
    if (Write) {
      FWritten += static_cast<std::int64_t>(count);
      if (OnProgress) OnProgress(*this, FFileName, Percent(), FContinue);
    }
  } while (block_length != 0 && FContinue);
}

std::size_t TBackupFile::WriteBlock(TStream& source, TStream& target, std::int32_t block_length,
                                    std::size_t size) {
  source.ReadBuffer(FInBuffer.data(), size);
  if (block_length < 0) {
    target.WriteBuffer(FInBuffer.data(), size);
    return size;
  }
  const TInflateResult inflated =
      InflateBlock(FInBuffer.data(), size, FOutBuffer.data(), FOutBuffer.size());
  // Content past the buffer is never written: the block is not of this format.
  if (inflated.status == TInflateStatus::TooLarge) throw EBackupFile(kInvalidArchiveType);
  if (inflated.status != TInflateStatus::Complete) Fail(6);
  target.WriteBuffer(FOutBuffer.data(), inflated.produced);
  return inflated.produced;
}

TPercentage TBackupFile::Percent() const {
  if (FTotalSize <= 0) return 100;
  const std::int64_t percent = FWritten * 100 / FTotalSize;
  return static_cast<TPercentage>(std::clamp<std::int64_t>(percent, 0, 100));
}

}  // namespace backup
