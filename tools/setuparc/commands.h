// The commands of setuparc. Each takes the arguments after its own
// name and returns the process's exit code.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "backup/backup.h"

namespace setuparc {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

int RunExtract(const std::vector<std::string>& args);
int RunList(const std::vector<std::string>& args);
int RunTest(const std::vector<std::string>& args);
int RunPack(const std::vector<std::string>& args);
// self: this program's own file, beside which dist looks for setup.exe.
int RunDist(const std::vector<std::string>& args, const std::string& self);
int RunVerify(const std::vector<std::string>& args);

// Prints "setuparc: <text>" on stderr, control characters escaped as in
// ShownName.
void PrintError(const std::string& text);

// Prints a usage error and the hint to --help; returns kExitUsage.
int UsageError(const std::string& text, const char* command);

bool IsHelp(const std::string& arg);

// The value of --threads: 0 (one per core) to kMaxThreads.
inline constexpr unsigned kMaxThreads = 256;
bool ParseThreads(const std::string& text, unsigned& threads);

// A path's text as UTF-8 on every system (std::filesystem gives the native form).
std::string Utf8Path(const std::filesystem::path& path);

// A compression level by its name: none, fastest, default or max.
bool ParseLevel(const std::string& text, backup::TCompressionLevel& level);

// A number of bytes from 1 up to 2^62, in decimal digits.
bool ParseByteCount(const std::string& text, std::int64_t& bytes);
inline constexpr const char* kThreadsUsage =
    "--threads takes a number from 0 (one per core) to 256";

}  // namespace setuparc
