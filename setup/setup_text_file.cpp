#include "setup_text_file.h"

#include <windows.h>

#include <vector>

#include "exceptions.h"
#include "utf8.h"
#include "win32_handles.h"

namespace setup {

// Read with ReadFile itself: a failed read must fail here, not pass for the
// end of the file (which would show empty captions instead of the message).
TSetupText ReadSetupTextFile(const std::string& path) {
  const TUniqueHandle file(CreateFileW(backup::Widen(path).c_str(), GENERIC_READ,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) throw backup::EFOpenError("Cannot open file \"" + path + "\"");
  TLineReader reader(2);
  std::vector<char> chunk(64 * 1024);
  while (!reader.Done()) {
    DWORD n = 0;
    if (!ReadFile(file.get(), chunk.data(), static_cast<DWORD>(chunk.size()), &n, nullptr)) {
      throw backup::EReadError();
    }
    if (n == 0) break;  // the end of the file
    reader.Feed(chunk.data(), n);
  }
  reader.Finish();
  return Captions(reader);
}

}  // namespace setup
