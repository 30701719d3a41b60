// Exceptions raised by the archive component and its streams.
//
// Every class derives from Exception, so a caller that must not let any
// failure through (the installation sequence) catches that one base.
#pragma once

#include <stdexcept>
#include <string>

#include "backup/error_codes.h"

namespace backup {

// Texts shared by the engine and its callers.
inline constexpr const char* kCannotReadArchive = BackupErrorText(beCannotReadArchive);
inline constexpr const char* kInvalidArchiveType = BackupErrorText(beInvalidArchiveType);
inline constexpr const char* kCompressionError = BackupErrorText(beCompressionError);
inline constexpr const char* kStreamReadError = "Stream read error";
inline constexpr const char* kStreamWriteError = "Stream write error";
inline constexpr const char* kCannotCreateDir = "Unable to create directory";

class Exception : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Malformed or unreadable archive, and invalid input to the writer.
class EBackupFile : public Exception {
 public:
  using Exception::Exception;
};

class EStreamError : public Exception {
 public:
  using Exception::Exception;
};

// A read that could not deliver every byte asked for.
class EReadError : public EStreamError {
 public:
  EReadError() : EStreamError(kStreamReadError) {}
  // For callers that know which file failed.
  explicit EReadError(const std::string& text) : EStreamError(text) {}
};

// A write that could not store every byte (for example a full disk).
class EWriteError : public EStreamError {
 public:
  EWriteError() : EStreamError(kStreamWriteError) {}
};

class EFOpenError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

class EFCreateError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

// The system would not start a thread for the work (its limits on threads
// or memory).
class EThreadError : public Exception {
 public:
  using Exception::Exception;
};

// A folder path that cannot even be attempted (it is empty).
class EInOutError : public Exception {
 public:
  using Exception::Exception;
};

}  // namespace backup
