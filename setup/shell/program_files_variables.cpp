/*
 * Rewrites variable names in a single pass from left to right, copying a byte wherever no name
 * matches. It works on the text alone and expands nothing, so the caller must expand the result.
 */
#include "shell/program_files_variables.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace setup::shell {
namespace {

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether `pattern` (lower case ASCII) stands at `at` in `text`, compared
// without ASCII case as Windows compares variable names.
bool MatchesAt(const std::string& text, std::size_t at, const std::string& pattern) {
  // The caller keeps `at` below the text's size, so the unsigned subtraction cannot wrap.
  if (text.size() - at < pattern.size()) return false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (AsciiLower(text[at + i]) != pattern[i]) return false;
  }
  return true;
}

}  // namespace

std::string ProgramFilesVariablesFor32BitProgram(const std::string& value, bool windows_is_64bit) {
  if (!windows_is_64bit) return value;
  static const std::pair<std::string, std::string> kRenames[] = {
      {"%programfiles%", "%ProgramFiles(x86)%"},
      {"%commonprogramfiles%", "%CommonProgramFiles(x86)%"},
  };
  std::string result;
  std::size_t at = 0;
  while (at < value.size()) {
    const auto rename =
        std::find_if(std::begin(kRenames), std::end(kRenames),
                     [&](const auto& candidate) { return MatchesAt(value, at, candidate.first); });
    // "%PROGRAMFILES%\a" matches at 0, the output gets "%ProgramFiles(x86)%" and `at` moves to 14.
    // The replacement is not scanned again.
    if (rename != std::end(kRenames)) {
      result += rename->second;
      at += rename->first.size();
    } else {
      result += value[at++];
    }
  }
  return result;
}

}  // namespace setup::shell
