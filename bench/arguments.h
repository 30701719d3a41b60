// Command-line helpers shared by the benchmark's programs.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>

namespace bench {

// A whole number from 1 up to 999999, or false.
inline bool ParsePositive(const std::string& text, std::uint64_t& value) {
  if (text.empty() || text.size() > 6 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit(c) != 0; })) {
    return false;
  }
  value = std::stoull(text);
  return value > 0;
}

}  // namespace bench
