// TBackupFile: the archive component. It restores archives (header, file
// entries of stored and zlib-compressed blocks, continuation volumes) into a
// folder, and writes them for publishers and tests.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "backup/archive_reader.h"
#include "backup/backup_ui.h"
#include "backup/block_codec.h"
#include "backup/error_codes.h"
#include "backup/exceptions.h"
#include "backup/file_system.h"
#include "backup/stream.h"

namespace backup {

enum TBackupMode { bmAll, bmIncremental };
enum TCompressionLevel { clFastest, clNone, clDefault, clMax };
enum TRestoreMode { rmAll, rmNoOverwrite, rmNewer, rmExisting, rmExistingNewer };

using TPercentage = std::uint8_t;

class TBackupFile;
class TFileData;
class TWorkerPool;
struct TEntryRecord;

// Parameters passed by reference may be changed by the handler; the engine
// goes on with what the handler leaves in them.
using TProgressEvent = std::function<void(TBackupFile& Sender, const std::string& Filename,
                                          TPercentage Percent, bool& Continue)>;
using TNeedDiskEvent =
    std::function<void(TBackupFile& Sender, std::uint16_t DiskID, bool& Continue)>;
using TRestoreFileEvent = std::function<void(TBackupFile& Sender, std::string& Filename,
                                             std::int32_t FA, bool& DoRestore)>;
// The handler may keep, replace or take the stream; the engine sets the
// file's date on whatever stream is left and closes it, or holds its own
// until the next file for the file's continuation in the next volume. A file
// whose stream the handler took or replaced is continued all the same, at
// its end.
using TFileRestoredEvent = std::function<void(TBackupFile& Sender, std::string& Filename,
                                              std::unique_ptr<TFileStream>& Stream)>;
// Opens a volume the run reads, the first and every continuation (once it is
// there), in place of the engine's own open by name: an owner that checked a
// volume through a handle hands over that handle, so what is read is what was
// checked. Null for the first volume: Restore returns false, as for a missing
// archive; for a continuation: the run ends there, as a volume request the
// user cancels does.
using TOpenVolumeEvent =
    std::function<std::unique_ptr<TStream>(TBackupFile& Sender, const std::string& Volume)>;
using TBackupErrorEvent =
    std::function<void(TBackupFile& Sender, std::int32_t Error, const std::string& ErrString)>;

// One file to archive: where to read it, and the name to store (UTF-8; it
// must have a Windows-1254 form).
struct TBackupItem {
  std::string SourcePath;
  std::string StoredName;
};

class TBackupFile {
 public:
  // ui must outlive the component.
  explicit TBackupFile(TBackupUi& ui);
  TBackupFile(const TBackupFile&) = delete;
  TBackupFile& operator=(const TBackupFile&) = delete;

  // Properties, in their published order.
  std::string Version() const { return "5.00"; }
  void SetVersion(const std::string&) {}  // read-only in effect
  const std::string& BackupTitle() const { return FBackupTitle; }
  void SetBackupTitle(const std::string& value) { FBackupTitle = value; }
  TBackupMode BackupMode() const { return FBackupMode; }
  void SetBackupMode(TBackupMode value);
  TCompressionLevel CompressionLevel() const { return FCompressionLevel; }
  void SetCompressionLevel(TCompressionLevel value) { FCompressionLevel = value; }
  TRestoreMode RestoreMode() const { return FRestoreMode; }
  void SetRestoreMode(TRestoreMode value) { FRestoreMode = value; }
  std::int32_t MaxSize() const { return FMaxSize; }
  void SetMaxSize(std::int32_t value) { FMaxSize = value; }
  // The numbers Backup gives continuation volumes (setup.002 ...): from
  // first on, never past last (2 to 999 by default). Two archives that share
  // a folder take ranges that do not overlap, so their volumes never share a
  // name. An archive that would need more volumes is not written.
  int FirstVolume() const { return FFirstVolume; }
  int LastVolume() const { return FLastVolume; }
  void SetVolumeNumbers(int first, int last) {
    FFirstVolume = first;
    FLastVolume = last;
  }
  bool SetArchiveFlag() const { return FSetArchiveFlag; }
  void SetSetArchiveFlag(bool value) { FSetArchiveFlag = value; }
  TProgressEvent OnProgress;
  TNeedDiskEvent OnNeedDisk;
  TRestoreFileEvent OnRestoreFile;
  TFileRestoredEvent OnFileRestored;
  TBackupErrorEvent OnError;
  TOpenVolumeEvent OnOpenVolume;
  bool RestoreFullPath() const { return FRestoreFullPath; }
  void SetRestoreFullPath(bool value) { FRestoreFullPath = value; }
  bool SaveFileID() const { return FSaveFileID; }
  void SetSaveFileID(bool value) { FSaveFileID = value; }
  // Threads that read ahead and inflate (Restore), or read, measure and
  // deflate source files (Backup): 1, the default, does it all on the calling
  // thread; 0 means one per core. Files, events, errors and archives are the
  // same whatever the number.
  unsigned Threads() const { return FThreads; }
  void SetThreads(unsigned value) { FThreads = value; }
  // The most bytes the files of one Restore may hold in all, for archives
  // from elsewhere: a run that would write more stops before it does, with
  // beCannotReadFile, and RestoreLimitReached() tells why. 0, the default: no
  // limit. (A compressed block of about 40 bytes can inflate to 16 KB, so an
  // archive can write about 400 times its own size.)
  std::int64_t RestoreLimit() const { return FRestoreLimit; }
  void SetRestoreLimit(std::int64_t value) { FRestoreLimit = value; }
  bool RestoreLimitReached() const { return FRestoreLimitReached; }
  // Whether Backup reads a file through a link at its own name. When false
  // (what setuparc pack asks unless told to follow links), such a file, or
  // one that is not a plain file (a device, a FIFO), is an error naming it.
  // True by default.
  bool FollowSourceLinks() const { return FFollowSourceLinks; }
  void SetFollowSourceLinks(bool value) { FFollowSourceLinks = value; }
  // A destination folder the owner opened and checked: a Restore whose
  // targets lie below its path writes them below this very folder, never by
  // its path, and refuses a link at any folder below it. None by default.
  const std::shared_ptr<const THeldFolder>& DestinationFolder() const { return FDestination; }
  void SetDestinationFolder(std::shared_ptr<const THeldFolder> value) {
    FDestination = std::move(value);
  }
  // The codec that deflates the blocks Backup writes and inflates those
  // Restore reads: DefaultCodec() unless set (tests cross the codecs). It
  // must outlive the component.
  const TBlockCodec& BlockCodec() const { return *FBlockCodec; }
  void SetBlockCodec(const TBlockCodec& value) { FBlockCodec = &value; }

  // Restores the archive whose first volume is ArchiveName into DestDir.
  // True when the whole archive was read without error and not cancelled.
  // A missing archive returns false and shows nothing (with OnOpenVolume: a
  // first volume the handler does not give). Failures while a file
  // is written end the run with an error code, reported once at the end.
  // Nothing is written through a link: a file whose place below DestDir, or
  // any folder on its way there, is a symbolic link or junction (or is not a
  // plain file) is refused with beCannotReadFile, as an unsafe stored name is
  // (see TTargetOpener and TargetPath).
  // Throws EBackupFile ("Cannot read archive", "Invalid archive type"),
  // EReadError, EFOpenError and EInOutError for the cases the engine does not
  // turn into error codes, and EThreadError when Threads asks for more than
  // one and the system starts none.
  bool Restore(const std::string& ArchiveName, const std::string& DestDir);

  // Reads one file's data from Source: with Write, appends the content to
  // Target; without, skips it. Throws EBackupFile ("Invalid archive type")
  // for a bad signature or an oversized block, EReadError when the data ends
  // early, EWriteError when Target takes fewer bytes than given.
  void RestoreFileData(TStream& Source, TStream* Target, bool Write);

  // Reports a failed run: to OnError when assigned, else in the error box.
  void ReportError(std::int32_t Code);

  // The text of an error code; empty for an unknown code.
  static std::string ErrorText(std::int32_t Code);

  // Writes Items into a new archive ArchiveName with BackupTitle,
  // CompressionLevel and MaxSize (bytes per volume, 0 = one volume);
  // further volumes are named by extension (.002, .003, ...). OnProgress
  // reports each source file. False when a handler cancelled; the volumes
  // written so far are then removed. Throws EBackupFile for input the
  // format cannot hold (a name without a Windows-1254 form, a reserved name,
  // more than 2 GiB in all, a volume too small for one entry, a file whose
  // size changed while it was packed), the stream exceptions naming the
  // file that failed, and EThreadError as Restore does; volumes written so
  // far are removed then too.
  bool Backup(const std::vector<TBackupItem>& Items, const std::string& ArchiveName);

 private:
  struct TRestoreRun;
  class TArchiveWriter;

  // Bytes of a file's content gathered into one write.
  static constexpr std::size_t kWriteChunk = 1024 * 1024;

  // How the run's walk opens its volumes: through OnOpenVolume, which gave
  // first_volume already, or by name.
  TVolumeOpener VolumeOpener(std::unique_ptr<TStream> first_volume);
  void RestoreEntry(TRestoreRun& run, const TEntryRecord& record);
  bool MakeTargetFolder(TRestoreRun& run);
  // The folder below which nothing of the current target is followed: the
  // held destination, or the run's destination, or none.
  std::string TargetBase(const TRestoreRun& run) const;
  // Asks for a continuation volume until it is there or the user gives up.
  bool AskForVolume(const std::string& volume, std::uint16_t disk_id);
  void ContinueFile(TRestoreRun& run);
  bool DecideRestore(TRestoreRun& run, std::int32_t file_date) const;
  void WriteFile(TRestoreRun& run);
  std::unique_ptr<TFileStream> CreateTarget(TRestoreRun& run) const;
  std::unique_ptr<TFileStream> ReopenTarget(TRestoreRun& run) const;
  // Hands target to OnFileRestored and dates what is left; written: all of
  // this part of the file's data reached it.
  void FinishFile(TRestoreRun& run, std::unique_ptr<TFileStream>& target, bool written);
  // One file's data: written to target (through large writes) or skipped.
  void RestoreData(TFileData& data, TStream* target, bool write);
  TPercentage Percent() const;
  TFileMode SourceMode() const {
    return FFollowSourceLinks ? TFileMode::fmOpenReadDenyWrite : TFileMode::fmOpenReadPlainFile;
  }
  void Fail(TBackupError code);

  TBackupUi& FUi;
  std::string FBackupTitle;
  TBackupMode FBackupMode = bmAll;
  TCompressionLevel FCompressionLevel = clFastest;
  TRestoreMode FRestoreMode = rmAll;
  std::int32_t FMaxSize = 0;
  int FFirstVolume = 2;
  int FLastVolume = 999;
  bool FSetArchiveFlag = false;
  bool FRestoreFullPath = false;
  bool FSaveFileID = false;
  unsigned FThreads = 1;
  std::int64_t FRestoreLimit = 0;
  bool FFollowSourceLinks = true;
  const TBlockCodec* FBlockCodec = &DefaultCodec();
  std::shared_ptr<const THeldFolder> FDestination;

  // State of one run.
  std::string FFileName;  // target path of the current file
  bool FContinue = true;
  std::int32_t FError = 0;
  std::int32_t FTotalSize = 0;
  std::int64_t FWritten = 0;
  bool FRestoreLimitReached = false;
  // A restored file's gathered content (kWriteChunk bytes), made by the
  // first write that needs it and kept for the files after it.
  std::unique_ptr<std::uint8_t[]> FWriteBuffer;
};

}  // namespace backup
