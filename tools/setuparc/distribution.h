// What a distribution is and the rules setup.exe applies to it: the files
// of the folder, the volume numbers of its two archives, the names the
// installation restores, and the text of setup.txt. `dist` checks them before
// it writes anything; `verify` checks a folder made by anyone.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace setuparc {

inline constexpr char kSetupExe[] = "setup.exe";
inline constexpr char kSetupText[] = "setup.txt";
inline constexpr char kProgramArchive[] = "setup.0";
inline constexpr char kDataArchive[] = "setup.1";
inline constexpr char kSumsFile[] = "SHA256SUMS";

// Continuation volumes: setup.0's are setup.002 to setup.100, setup.1's
// setup.101 to setup.999, so the two never share a name in one folder.
inline constexpr int kProgramFirstVolume = 2;
inline constexpr int kProgramLastVolume = 100;
inline constexpr int kDataFirstVolume = 101;
inline constexpr int kDataLastVolume = 999;

// What the installation expects among setup.0's files: the program, its
// read-me and its help, which the shortcuts open.
inline constexpr const char* kRequiredProgramFiles[] = {"Zemrid1.exe", "okubeni.rtf",
                                                        "zemrid1.chm"};

// The product as a signature names it.
inline constexpr char kProductName[] = "Zemrid-1 v2.0";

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
// break, byte 26); empty when it can.
std::string WhyTextRefused(const std::string& utf8);

// setup.txt: the two lines in Windows-1254, each ended by CR LF. The text
// must pass WhyTextRefused.
std::string SetupTextBytes(const std::string& name, const std::string& description);

// Why the file is not a Windows program (64-bit or 32-bit PE); empty when it is.
std::string WhyNotWindowsProgram(const std::string& path);

}  // namespace setuparc
