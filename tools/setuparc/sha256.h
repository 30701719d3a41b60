// SHA-256 over bytes and files, for the checksums of a distribution.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "core/sha256.h"

namespace setuparc {

using TSha256 = core::TSha256;

// The SHA-256 of bytes in lower-case hex.
std::string Sha256Hex(std::string_view bytes);

// The SHA-256 of a plain file in lower-case hex, read in chunks; a link, a
// FIFO or a device at the name is refused before anything is read. Throws
// backup::EFOpenError or backup::EReadError naming the file.
std::string FileSha256Hex(const std::string& path);

// The sums of the files of one folder, each file read once however often
// its sum is asked for. A file already read whole is summed from the bytes
// read, so the bytes checked are the bytes summed.
class TFolderSums {
 public:
  explicit TFolderSums(std::string folder) : folder_(std::move(folder)) {}

  // The file `name` was read whole as bytes.
  void Read(const std::string& name, std::string_view bytes);
  // The file `name` could not be read, for this reason: it is not read again.
  void Unreadable(const std::string& name, const std::string& why);

  // The sum of the file `name` in the folder. Throws backup::EFOpenError or
  // backup::EReadError naming the file, as FileSha256Hex.
  std::string Of(const std::string& name);

  const std::string& Folder() const { return folder_; }

 private:
  std::string folder_;
  std::map<std::string, std::string> sums_;
  std::map<std::string, std::string> unreadable_;
};

}  // namespace setuparc
