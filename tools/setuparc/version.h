// What setuparc --version prints: its version, the product it makes
// distributions of, and the block codec it packs and restores with.
#pragma once

#include <string>

namespace setuparc {

// "setuparc 1.0.0.54 (Zemrid-1 v2.0)\nblock codec: zlib 1.2.13\n": the
// version is the build's (the version record of setup.exe), the codec the
// one in use with its library's version.
std::string VersionText();

}  // namespace setuparc
