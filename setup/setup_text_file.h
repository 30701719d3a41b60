// Reading setup.txt from disk.
#pragma once

#include <string>

#include "setup_text.h"

namespace setup {

// Reads the two captions, reading the file only as far as needed. Throws a
// backup::Exception when the file cannot be opened or read.
TSetupText ReadSetupTextFile(const std::string& path);

}  // namespace setup
