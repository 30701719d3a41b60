// Reading setup.txt from disk.
#pragma once

#include <string>

#include "backup/stream.h"
#include "release/setup_text.h"

namespace release {

// Reads the two captions, reading the file only as far as needed, never past
// kMaxSetupTextSize. Throws a backup::Exception when the file cannot be
// opened or read, or is too large (TLineReader).
// mode: how the file is opened (fmOpenReadPlainFile refuses a link, a FIFO
// or a device at the name before anything is read).
TSetupText ReadSetupTextFile(const std::string& path,
                             backup::TFileMode mode = backup::TFileMode::fmOpenReadDenyWrite);

}  // namespace release
