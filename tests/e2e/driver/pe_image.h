// Minimal program images for tests that look at a file's kind (32-bit or
// 64-bit, DLL or program) without loading it.
#pragma once

#include <windows.h>

#include <string>

namespace e2e {

// Writes the headers of a PE image: the DOS header, the PE signature, the file
// header for `machine` (IMAGE_FILE_MACHINE_I386 or _AMD64) marked as a DLL
// when `dll`, and the optional header's magic that goes with the machine. No
// sections: nothing can load it, only read it. Throws DriverError.
void WritePeImage(const std::string& path, WORD machine, bool dll);

}  // namespace e2e
