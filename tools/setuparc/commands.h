// The commands of setuparc. Each takes the arguments after its own
// name and returns the process's exit code.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "backup/backup.h"
#include "tools/cli/options.h"

namespace setuparc {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = cli::kExitUsage;

int RunExtract(const std::vector<std::string>& args);
int RunList(const std::vector<std::string>& args);
int RunTest(const std::vector<std::string>& args);
int RunPack(const std::vector<std::string>& args);
// self: this program's own file, from where dist looks for setup.exe.
int RunDist(const std::vector<std::string>& args, const std::string& self);
int RunVerify(const std::vector<std::string>& args);

// Prints "setuparc: <text>" on stderr, control characters escaped as in
// ShownName.
void PrintError(const std::string& text);

// The program every command's table names.
inline constexpr char kProgram[] = "setuparc";

// Options several commands share, each with its own help.
// --threads: 0 (one per core) to kMaxThreads.
inline constexpr unsigned kMaxThreads = 256;
cli::TOption ThreadsOption(unsigned& threads, std::string help);
// --level: none, fastest, default or max.
cli::TOption LevelOption(backup::TCompressionLevel& level, std::string help);
// --volume-size: 0 (one volume) up to the largest 32-bit size.
cli::TOption VolumeSizeOption(std::int32_t& bytes, std::string help);

// A path's text as UTF-8 on every system (std::filesystem gives the native form).
std::string Utf8Path(const std::filesystem::path& path);

}  // namespace setuparc
