// Byte streams: the archive source, the output files and, for tests and
// in-memory work, a memory stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/unique_handle.h"

namespace backup {

class TTargetOpener;

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream {
 public:
  virtual ~TStream() = default;
  TStream() = default;
  TStream(const TStream&) = delete;
  TStream& operator=(const TStream&) = delete;

  // Reads up to count bytes; 0 only at the end of the data. Throws EReadError
  // when the medium fails.
  virtual std::size_t Read(void* buffer, std::size_t count) = 0;
  // Writes up to count bytes; fewer when the medium refuses (a full disk).
  virtual std::size_t Write(const void* buffer, std::size_t count) = 0;
  // Returns the new position. Positions past the end are allowed, as for files.
  virtual std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) = 0;

  std::int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
  std::int64_t Size();
  // Bytes between the position and the end; 0 when positioned past the end.
  std::int64_t Remaining();

  // Reads exactly count bytes, calling Read as often as it takes; throws
  // EReadError when the data ends first.
  void ReadBuffer(void* buffer, std::size_t count);
  // Throws EWriteError unless all count bytes were written.
  void WriteBuffer(const void* buffer, std::size_t count);
};

class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

  std::size_t Read(void* buffer, std::size_t count) override;
  std::size_t Write(const void* buffer, std::size_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;

  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t position_ = 0;
};

enum class TFileMode {
  // Read; others may read meanwhile but not write (on Windows), so an archive
  // cannot change under a running restore.
  fmOpenReadDenyWrite,
  // The same for a file to pack: only a plain file, never through a link at
  // its own name and never a device or FIFO (which could block the open).
  fmOpenReadPlainFile,
  fmOpenWrite,  // write an existing file
  fmCreate,     // create or replace, then write
};

// Throws EFCreateError (fmCreate) or EFOpenError with the text
// 'Cannot create file "path". why' (or 'Cannot open file ...').
[[noreturn]] void ThrowOpenError(const std::string& path, TFileMode mode, const std::string& why);

// What one call to the system tells of an open file.
struct TFileFacts {
  std::int64_t Size = 0;
  std::int32_t Date = -1;  // last write, as a packed local date-time; -1 when it has none
};

// A file on disk. Paths are UTF-8.
class TFileStream : public TStream {
 public:
  // Throws EFOpenError (or EFCreateError for fmCreate) naming the file.
  TFileStream(const std::string& path, TFileMode mode);

  std::size_t Read(void* buffer, std::size_t count) override;
  std::size_t Write(const void* buffer, std::size_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;

  // Sets the last-write time from a packed local date-time. False when the
  // value is not a valid date or the system refuses it.
  bool SetDate(std::int32_t packed);
  // The size and last write of the file open here (not of whatever its name
  // leads to now); throws EReadError when the system cannot tell.
  TFileFacts Facts() const;

  const std::string& FileName() const { return path_; }

 private:
  using Handle = core::TNativeFileTraits::Handle;
  // Takes over a handle that is already open.
  TFileStream(std::string path, Handle handle);
  friend class TTargetOpener;

  std::string path_;
  core::TUniqueNativeFile handle_;
};

}  // namespace backup
