// The record on disk while an installation runs: a journal each entry is
// written into before what it names is made, so a kill at any moment leaves
// a record that names everything that may exist.
#pragma once

#include <cstddef>
#include <string>

#include "core/win32_handles.h"
#include "install/install_record.h"

namespace setup::install {

class TRecordJournal {
 public:
  // Replaces the record at path with `start`, without its end, and opens it
  // to append. path lies in a folder only administrators can change. Throws
  // platform::EPlatformError naming the record.
  TRecordJournal(std::string path, const TInstallRecord& start);

  // One line of the record's (FileLine, FolderLine ...), written at once in
  // one piece. Throws platform::EPlatformError when the record cannot take
  // it (also when it would grow past kRecordMaxBytes): what it names must
  // then not be made.
  void Append(const std::string& line);

  // Puts what was appended on the disk, against a power cut.
  void Flush();

  // Replaces the journal whole with the complete record. Throws
  // platform::EPlatformError; the journal on disk then stays as it was.
  void Finish(const TInstallRecord& record);

 private:
  void OpenToAppend();

  const std::string path_;
  core::TUniqueHandle file_;
  std::size_t size_ = 0;  // bytes on disk
};

}  // namespace setup::install
