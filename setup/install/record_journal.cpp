#include "install/record_journal.h"

#include <windows.h>

#include "core/system_error.h"
#include "core/utf8.h"
#include "platform/errors.h"
#include "platform/files.h"

namespace setup::install {
namespace {

[[noreturn]] void ThrowRecordError(const std::string& path, const std::string& why) {
  throw platform::EPlatformError("The installation's record \"" + path +
                                 "\" cannot be written: " + why);
}

}  // namespace

TRecordJournal::TRecordJournal(std::string path, const TInstallRecord& start)
    : path_(std::move(path)) {
  const std::string text = FormatRecord(start, false);
  if (text.empty()) ThrowRecordError(path_, "it cannot name the folder " + start.Location);
  if (text.size() > kRecordMaxBytes) ThrowRecordError(path_, "it would be too large to read");
  platform::WriteFileAtomically(path_, text);
  size_ = text.size();
  OpenToAppend();
}

void TRecordJournal::OpenToAppend() {
  file_.reset(CreateFileW(core::Widen(path_).c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                          FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file_) ThrowRecordError(path_, core::SystemErrorText(GetLastError()));
}

void TRecordJournal::Append(const std::string& line) {
  if (line.empty()) ThrowRecordError(path_, "an entry breaks the record's rules");
  if (!file_) ThrowRecordError(path_, "it is closed");
  // One the uninstaller would refuse unread would leave files no one removes.
  if (size_ + line.size() > kRecordMaxBytes) {
    ThrowRecordError(path_, "it would be too large to read");
  }
  DWORD written = 0;
  if (!WriteFile(file_.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr) ||
      written != line.size()) {
    ThrowRecordError(path_, core::SystemErrorText(GetLastError()));
  }
  size_ += line.size();
}

void TRecordJournal::Flush() {
  if (file_ && !FlushFileBuffers(file_.get())) {
    ThrowRecordError(path_, core::SystemErrorText(GetLastError()));
  }
}

void TRecordJournal::Finish(const TInstallRecord& record) {
  const std::string text = FormatRecord(record, true);
  if (text.empty()) ThrowRecordError(path_, "it cannot name the folder " + record.Location);
  if (text.size() > kRecordMaxBytes) ThrowRecordError(path_, "it would be too large to read");
  // Renamed over while open to append would fail: closed first.
  file_.reset();
  platform::WriteFileAtomically(path_, text);
}

}  // namespace setup::install
