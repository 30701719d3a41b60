// Reading setup.txt from disk.
#pragma once

#include <string>

#include "release/setup_text.h"

namespace release {

// Reads the two captions, reading the file only as far as needed. Throws a
// backup::Exception when the file cannot be opened or read.
TSetupText ReadSetupTextFile(const std::string& path);

}  // namespace release
