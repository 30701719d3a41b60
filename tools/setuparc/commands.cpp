#include "commands.h"

#include <algorithm>
#include <cctype>
#include <iostream>
#include <map>

#include "shown_name.h"

namespace setuparc {

void PrintError(const std::string& text) {
  std::cerr << "setuparc: " << ShownName(text) << std::endl;
}

int UsageError(const std::string& text, const char* command) {
  PrintError(text);
  std::cerr << "Try 'setuparc " << (command != nullptr ? std::string(command) + " " : "")
            << "--help'." << std::endl;
  return kExitUsage;
}

bool IsHelp(const std::string& arg) { return arg == "--help" || arg == "-h"; }

bool ParseThreads(const std::string& text, unsigned& threads) {
  // More threads than any machine has cores would only cost memory.
  if (text.empty() || text.size() > 3 || !std::all_of(text.begin(), text.end(), ::isdigit)) {
    return false;
  }
  const auto value = static_cast<unsigned>(std::stoul(text));
  if (value > kMaxThreads) return false;
  threads = value;
  return true;
}

std::string Utf8Path(const std::filesystem::path& path) {
  const auto text = path.u8string();
  return std::string(text.begin(), text.end());
}

bool ParseLevel(const std::string& text, backup::TCompressionLevel& level) {
  static const std::map<std::string, backup::TCompressionLevel> levels = {
      {"none", backup::clNone},
      {"fastest", backup::clFastest},
      {"default", backup::clDefault},
      {"max", backup::clMax}};
  const auto found = levels.find(text);
  if (found == levels.end()) return false;
  level = found->second;
  return true;
}

bool ParseByteCount(const std::string& text, std::int64_t& bytes) {
  if (text.empty() || text.size() > 18 || !std::all_of(text.begin(), text.end(), ::isdigit)) {
    return false;
  }
  const long long value = std::stoll(text);
  if (value < 1) return false;
  bytes = value;
  return true;
}

}  // namespace setuparc
