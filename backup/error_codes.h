// The codes a failed run reports to OnError and in the error box, by name,
// with their texts: the one place either is written.
#pragma once

#include <cstdint>

namespace backup {

enum TBackupError : std::int32_t {
  beNone = 0,
  beCannotReadFile = 1,
  beOverwriteFailed = 2,
  beCannotReadArchive = 3,
  beCannotWriteArchive = 4,
  beInvalidArchiveType = 5,
  beCompressionError = 6,
  beFileIdTempFile = 7,
};

// The text of a code; empty for beNone and for a code that is none of these.
constexpr const char* BackupErrorText(std::int32_t code) {
  switch (code) {
    case beCannotReadFile:
      return "Cannot read file";
    case beOverwriteFailed:
      return "Overwriting file failed";
    case beCannotReadArchive:
      return "Cannot read archive";
    case beCannotWriteArchive:
      return "Cannot write to archive";
    case beInvalidArchiveType:
      return "Invalid archive type";
    case beCompressionError:
      return "Compression error";
    case beFileIdTempFile:
      return "Cannot create temporary file to save the file IDs";
    default:
      return "";
  }
}

}  // namespace backup
