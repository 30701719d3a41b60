// What a distribution is and the rules setup.exe applies to it: the files
// of the folder, the volume numbers of its two archives, the names the
// installation restores, and the text of setup.txt. `dist` checks them before
// it writes anything; `verify` checks a folder made by anyone.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "release/installation_layout.h"

namespace setuparc {

// The release's files, the archives' volume numbers and the program files
// the installation needs, as the installation itself names them.
using release::kDataArchiveName;
using release::kDataFirstVolume;
using release::kDataLastVolume;
using release::kProgramArchiveName;
using release::kProgramFirstVolume;
using release::kProgramLastVolume;
using release::kRequiredProgramFiles;
using release::kSetupExeName;
using release::kSetupTextName;

inline constexpr char kSumsFile[] = "SHA256SUMS";
// One line for each file of the largest release is far less: more is no
// SHA256SUMS of a distribution.
inline constexpr std::size_t kMaxSumsSize = 1 << 20;

// Why the installation would not restore a file under this bare name, or
// why it must not be one of the archive's files; empty when the name is fine.
// `in_program_folder`: setup.0's files share the folder with the data
// folder and the working folders.
std::string WhyNameRefused(const std::string& utf8_name, bool in_program_folder);

// Pairs of names that Windows would take for one file (backup::SameName).
std::vector<std::pair<std::string, std::string>> CollidingNames(
    const std::vector<std::string>& names);

// The files the installation expects that are not among names (compared
// without case).
std::vector<std::string> MissingProgramFiles(const std::vector<std::string>& names);

// Why the text cannot be a line of setup.txt (no Windows-1254 form, a line
// break, byte 26, longer than setup.exe reads a line); empty when it can.
std::string WhyTextRefused(const std::string& utf8);

// setup.txt: the two lines in Windows-1254, each ended by CR LF. The text
// must pass WhyTextRefused.
std::string SetupTextBytes(const std::string& name, const std::string& description);

// Why the file is not a Windows program (64-bit or 32-bit PE); empty when it
// is. Only a plain file is opened.
std::string WhyNotWindowsProgram(const std::string& path);
// The same for a file's bytes, from their start.
std::string WhyBytesAreNoWindowsProgram(std::string_view bytes);

}  // namespace setuparc
