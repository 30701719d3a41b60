#include "backup/backup.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "backup/archive_format.h"
#include "backup/archive_walk.h"
#include "backup/block_codec.h"
#include "backup/file_system.h"
#include "backup/path_rules.h"
#include "backup/worker_pool.h"

namespace backup {

// What one Restore call carries from entry to entry.
struct TBackupFile::TRestoreRun {
  // The calling thread is one of the threads: it inflates too while it would
  // wait, and more workers than cores would only take turns with it.
  explicit TRestoreRun(unsigned threads)
      : pool(threads > 1 ? std::make_unique<TWorkerPool>(threads - 1) : nullptr) {}

  std::unique_ptr<TWorkerPool> pool;   // inflates ahead; none with one thread
  std::unique_ptr<TArchiveWalk> walk;  // after the pool: it waits for the pool's work
  std::string dest_dir;
  // Opens targets, keeping the folders of the last one open for the next.
  TTargetOpener targets;
  // The folder last made (or found) for a target: the next file there needs
  // no lookup.
  std::string folder_made;
  bool do_restore = true;  // kept from one entry to the next
  // The decision found no file at this target where a mode must not
  // overwrite: one that appears before the create is skipped, not replaced.
  std::string only_new_target;
  std::int32_t file_date = 0;
};

namespace {

// Gathers a file's content into large writes. The caller flushes it at the
// end of the data and when reading the data fails, so the bytes before a
// failure reach the file as they would block by block.
class TWriteGather {
 public:
  // buffer holds capacity bytes once made; it is made by the first write
  // that gathers, so a run that writes nothing costs no buffer.
  TWriteGather(TStream& target, std::unique_ptr<std::uint8_t[]>& buffer, std::size_t capacity)
      : target_(target), buffer_(buffer), capacity_(capacity) {}

  void Write(const std::uint8_t* bytes, std::size_t count) {
    if (held_ + count > capacity_) Flush();
    if (count >= capacity_) {
      target_.WriteBuffer(bytes, count);
      return;
    }
    // Not zeroed: only the bytes gathered are ever written.
    if (!buffer_) buffer_.reset(new std::uint8_t[capacity_]);
    std::memcpy(buffer_.get() + held_, bytes, count);
    held_ += count;
  }

  void Flush() {
    if (held_ == 0) return;
    const std::size_t count = held_;
    held_ = 0;  // a failed write is not tried again
    target_.WriteBuffer(buffer_.get(), count);
  }

 private:
  TStream& target_;
  std::unique_ptr<std::uint8_t[]>& buffer_;
  std::size_t capacity_;
  std::size_t held_ = 0;
};

void FlushQuietly(TWriteGather& out) {
  try {
    out.Flush();
  } catch (const Exception&) {
    // The failure being passed on is the one to report.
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

TBackupFile::TBackupFile(TBackupUi& ui) : FUi(ui) {}

void TBackupFile::SetBackupMode(TBackupMode value) {
  if (value == FBackupMode) return;
  FBackupMode = value;
  if (value == bmIncremental) FSetArchiveFlag = true;
}

std::string TBackupFile::ErrorText(std::int32_t Code) { return BackupErrorText(Code); }

void TBackupFile::ReportError(std::int32_t Code) {
  const std::string text = ErrorText(Code);
  if (OnError) {
    OnError(*this, Code, text);
  } else {
    FUi.ShowError(text);
  }
}

void TBackupFile::Fail(TBackupError code) {
  FError = code;
  FContinue = false;
}

bool TBackupFile::Restore(const std::string& ArchiveName, const std::string& DestDir) {
  FError = 0;
  FContinue = true;
  FRestoreLimitReached = false;
  std::unique_ptr<TStream> first_volume;
  if (OnOpenVolume) {
    first_volume = OnOpenVolume(*this, ArchiveName);
    if (!first_volume) return false;
  } else if (!FileExists(ArchiveName)) {
    return false;
  }

  TRestoreRun run(ResolveThreads(FThreads));
  run.dest_dir = IncludeTrailingDelimiter(DestDir);
  if (FDestination) run.targets.UseHeldBase(*FDestination);
  run.walk = std::make_unique<TArchiveWalk>(ArchiveName, *FBlockCodec, run.pool.get(),
                                            VolumeOpener(std::move(first_volume)));
  FTotalSize = run.walk->Header().TotalSize;
  FWritten = 0;
  const TNextVolumeEvent next_volume = [this](const std::string& volume, std::uint16_t disk_id) {
    return AskForVolume(volume, disk_id);
  };
  for (;;) {
    TEntryRecord record;
    const TArchiveWalk::TStep step = run.walk->Next(record, next_volume);
    if (step == TArchiveWalk::TStep::End) break;
    if (step == TArchiveWalk::TStep::Entry) RestoreEntry(run, record);
    if (step == TArchiveWalk::TStep::Continued) ContinueFile(run);
    // Stopped: the volume request left FContinue false.
    if (!FContinue) break;
  }
  run.walk.reset();

  const bool result = FError == 0 && FContinue;
  if (OnProgress) OnProgress(*this, std::string(), 100, FContinue);
  if (FError != 0) ReportError(FError);
  return result;
}

TVolumeOpener TBackupFile::VolumeOpener(std::unique_ptr<TStream> first_volume) {
  if (!OnOpenVolume) return OpenVolumeFile;
  // The first volume was asked for already; shared, since a function must be copyable.
  auto first = std::make_shared<std::unique_ptr<TStream>>(std::move(first_volume));
  return [this, first](const std::string& volume) {
    if (*first) return std::move(*first);
    std::unique_ptr<TStream> stream = OnOpenVolume(*this, volume);
    if (!stream) FContinue = false;
    return stream;
  };
}

void TBackupFile::RestoreEntry(TRestoreRun& run, const TEntryRecord& record) {
  const std::int32_t file_date = record.FileDate;
  run.file_date = file_date;
  if (record.Kind == TEntryKind::FileList) {
    run.do_restore = false;
  } else {
    const std::optional<std::string> target =
        TargetPath(run.dest_dir, record.Name, FRestoreFullPath);
    if (!target) {
      // The name would put the file outside the destination folder, or
      // where Windows reads it as another name or a device.
      run.do_restore = false;
      Fail(beCannotReadFile);
      return;
    }
    FFileName = *target;
    run.do_restore = DecideRestore(run, file_date);
    if (OnRestoreFile) OnRestoreFile(*this, FFileName, file_date, run.do_restore);
  }
  if (run.do_restore && !MakeTargetFolder(run)) {
    // Skipping the file would end the run as a success with the file missing.
    run.do_restore = false;
    Fail(beCannotReadFile);
    return;
  }
  if (run.do_restore) {
    WriteFile(run);
  } else {
    RestoreData(*run.walk, nullptr, false);
  }
}

bool TBackupFile::MakeTargetFolder(TRestoreRun& run) {
  // Folders below the destination are made when the file is opened, never
  // through a link; the destination itself, or the folder of a target
  // without a boundary, is made here as the user or handler chose it.
  const std::string base = TargetBase(run);
  // The held folder is there: it is held.
  if (FDestination && base == IncludeTrailingDelimiter(FDestination->Path())) return true;
  const std::string folder = base.empty() ? ExtractFilePath(FFileName) : base;
  if (!run.folder_made.empty() && folder == run.folder_made) return true;
  ForceDirectories(folder);
  if (!DirectoryExists(folder)) return false;
  run.folder_made = folder;
  return true;
}

std::string TBackupFile::TargetBase(const TRestoreRun& run) const {
  if (FDestination) {
    const std::string held = IncludeTrailingDelimiter(FDestination->Path());
    if (FFileName.size() > held.size() && FFileName.compare(0, held.size(), held) == 0) {
      return held;
    }
  }
  return LinkFreeBase(FFileName, run.dest_dir);
}

bool TBackupFile::DecideRestore(TRestoreRun& run, std::int32_t file_date) const {
  run.only_new_target.clear();
  // Every file is written: nothing to look up.
  if (FRestoreMode == rmAll) return true;
  const std::string base = TargetBase(run);
  const std::optional<std::int32_t> found =
      run.targets.ExistingAge(base, FFileName.substr(base.size()));
  const bool exists = found.has_value();
  const std::int32_t age = found.value_or(-1);
  if (!exists && (FRestoreMode == rmNoOverwrite || FRestoreMode == rmNewer)) {
    run.only_new_target = FFileName;
  }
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

void TBackupFile::WriteFile(TRestoreRun& run) {
  std::unique_ptr<TFileStream> target;
  bool written = false;
  try {
    // A created or replaced file starts empty, at 0.
    target = CreateTarget(run);
    if (!target) {
      // Made by someone else since the decision: skipped, as the mode says.
      run.do_restore = false;
      RestoreData(*run.walk, nullptr, false);
      return;
    }
    RestoreData(*run.walk, target.get(), true);
    written = true;
  } catch (...) {
    // Whatever failed, a link or device in the way included, the run stops
    // with "Cannot read file"; files written before stay as they are.
    Fail(beCannotReadFile);
  }
  if (target) FinishFile(run, target, written);
}

std::unique_ptr<TFileStream> TBackupFile::CreateTarget(TRestoreRun& run) const {
  const std::string base = TargetBase(run);
  const TTargetOpener::TCreate how = FFileName == run.only_new_target
                                         ? TTargetOpener::TCreate::OnlyNew
                                         : TTargetOpener::TCreate::Replace;
  return run.targets.Create(base, FFileName.substr(base.size()), how);
}

std::unique_ptr<TFileStream> TBackupFile::ReopenTarget(TRestoreRun& run) const {
  const std::string base = TargetBase(run);
  return run.targets.Reopen(base, FFileName.substr(base.size()));
}

void TBackupFile::FinishFile(TRestoreRun& run, std::unique_ptr<TFileStream>& target, bool written) {
  if (OnFileRestored) {
    // The handler may take the stream or put another in its place; the file
    // is continued in the next volume all the same, through a second handle.
    run.targets.HoldSecondHandle();
    OnFileRestored(*this, FFileName, target);
  }
  if (target) target->SetDate(run.file_date);
  // Held by the opener for a continuation in the next volume, so the file
  // needs no second handle of its own; a file that failed, or a run that
  // ends, has no continuation and is closed now.
  if (written && FContinue) run.targets.Keep(std::move(target));
  target.reset();
}

bool TBackupFile::AskForVolume(const std::string& volume, std::uint16_t disk_id) {
  do {
    if (OnNeedDisk) {
      OnNeedDisk(*this, disk_id, FContinue);
    } else {
      FContinue = FUi.AskVolume(VolumePromptText(disk_id));
    }
  } while (!FileExists(volume) && FContinue);
  return FContinue;
}

void TBackupFile::ContinueFile(TRestoreRun& run) {
  if (!run.do_restore) {
    RestoreData(*run.walk, nullptr, false);
    return;
  }
  // Anything that took the file's place meanwhile, or a second name given
  // to it, is refused like any other open error, which leaves Restore.
  std::unique_ptr<TFileStream> target = ReopenTarget(run);
  target->Seek(0, TSeekOrigin::soEnd);
  try {
    RestoreData(*run.walk, target.get(), true);
  } catch (...) {
    FinishFile(run, target, false);
    throw;
  }
  FinishFile(run, target, true);
}

void TBackupFile::RestoreFileData(TStream& Source, TStream* Target, bool Write) {
  if (Write && Target == nullptr) throw std::invalid_argument("RestoreFileData: no target");
  TBufferedReader source(Source);
  TStreamData data(source, *FBlockCodec);
  try {
    RestoreData(data, Target, Write);
  } catch (...) {
    source.GiveBack();
    throw;
  }
  source.GiveBack();
}

void TBackupFile::RestoreData(TFileData& data, TStream* target, bool write) {
  data.StartData();
  std::unique_ptr<TWriteGather> out;
  if (write) out = std::make_unique<TWriteGather>(*target, FWriteBuffer, kWriteChunk);
  try {
    bool more = false;
    do {
      TBlock block;
      more = data.NextBlock(block, write);
      std::size_t count = 0;
      if (more && write) {
        if (block.Status != TInflateStatus::Complete) Fail(beCompressionError);
        if (FRestoreLimit > 0 && FWritten + static_cast<std::int64_t>(block.Size) > FRestoreLimit) {
          FRestoreLimitReached = true;
          Fail(beCannotReadFile);
        } else {
          out->Write(block.Content, block.Size);
          count = block.Size;
        }
      }
      FUi.ProcessMessages();
      if (write) {
        FWritten += static_cast<std::int64_t>(count);
        if (OnProgress) OnProgress(*this, FFileName, Percent(), FContinue);
      }
    } while (more && FContinue);
  } catch (...) {
    // The blocks before the failure stay in the file, as block by block.
    if (out) FlushQuietly(*out);
    throw;
  }
  if (out) out->Flush();
}

TPercentage TBackupFile::Percent() const {
  if (FTotalSize <= 0) return 100;
  const std::int64_t percent = FWritten * 100 / FTotalSize;
  return static_cast<TPercentage>(std::clamp<std::int64_t>(percent, 0, 100));
}

}  // namespace backup
