/*
 * Holds what the commands have in common: error output under the program's name, option builders
 * and path conversion. Each builder takes the variable to fill by reference and moves the help
 * text into the option, so one range and one wording serve the commands that call it.
 */
#include "commands.h"

namespace setuparc {

void PrintError(const std::string& text) { cli::PrintError(kProgram, text); }

cli::TOption ThreadsOption(unsigned& threads, std::string help) {
  // More threads than any machine has cores would only cost memory.
  return cli::NumberOption("--threads", "N", threads, 0, kMaxThreads,
                           "a number from 0 (one per core) to " + std::to_string(kMaxThreads),
                           std::move(help));
}

cli::TOption LevelOption(backup::TCompressionLevel& level, std::string help) {
  return cli::ChoiceOption<backup::TCompressionLevel>("--level", "LEVEL", level,
                                                      {{"none", backup::clNone},
                                                       {"fastest", backup::clFastest},
                                                       {"default", backup::clDefault},
                                                       {"max", backup::clMax}},
                                                      std::move(help));
}

cli::TOption VolumeSizeOption(std::int32_t& bytes, std::string help) {
  return cli::NumberOption("--volume-size", "BYTES", bytes, 0, INT32_MAX,
                           "a number of bytes up to " + std::to_string(INT32_MAX), std::move(help));
}

std::string Utf8Path(const std::filesystem::path& path) {
  // u8string gives std::string in C++17 but std::u8string in C++20; copying it by iterators
  // compiles with both.
  const auto text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace setuparc
