#include "backup/path_rules.h"

#include <algorithm>
#include <vector>

#include "backup/cp1254.h"

namespace backup {
namespace {

bool IsDelimiter(char c) {
#ifdef _WIN32
  return c == '\\' || c == '/';
#else
  return c == '/';
#endif
}

// Delimiters of names stored in archives, which come from Windows.
bool IsStoredDelimiter(char c) { return c == '\\' || c == '/'; }

std::vector<std::string> SplitStored(const std::string& name) {
  std::vector<std::string> parts(1);
  for (char c : name) {
    if (IsStoredDelimiter(c)) {
      parts.emplace_back();
    } else {
      parts.back().push_back(c);
    }
  }
  return parts;
}

// Windows trims a final dot or space, so "a." would land on "a" and ". ."
// on "..".
bool EndsInDotOrSpace(const std::string& part) {
  return !part.empty() && (part.back() == '.' || part.back() == ' ');
}

char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The digits after COM and LPT that make a device name: 1-9 and, as
// Windows-1254 bytes, the superscripts one, two and three, which Windows opens
// as ports; and 0, which opens nothing on current Windows but is reserved by
// its naming rules all the same.
bool IsPortDigit(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return (c >= '0' && c <= '9') || byte == 0xB9 || byte == 0xB2 || byte == 0xB3;
}

// Windows opens a device instead of a file for these names in any folder,
// with any extension and any case, also with spaces before the extension
// ("nul.txt", "Con", "COM1 .log", "conin$.txt"). CLOCK$ was a device of
// older Windows and is refused for the same reason as COM0 and LPT0.
bool IsStoredDeviceName(const std::string& part) {
  std::string base = part.substr(0, part.find('.'));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  std::transform(base.begin(), base.end(), base.begin(), AsciiUpper);
  for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$"}) {
    if (base == device) return true;
  }
  return base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) &&
         IsPortDigit(base[3]);
}

// A part Windows takes as it stands: no trimming, no device. Parts made only
// of dots and spaces ("..", ". .") end in one and are refused with them.
bool IsPlainName(const std::string& part) {
  return !EndsInDotOrSpace(part) && !IsStoredDeviceName(part);
}

bool IsSafeFileName(const std::string& part) {
  return !part.empty() && IsPlainName(part) && part.find(':') == std::string::npos;
}

bool IsSafeRelativePath(const std::string& rel) {
  const std::vector<std::string> parts = SplitStored(rel);
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    // Empty folder parts (doubled delimiters) are harmless; the rest must be names.
    if (!parts[i].empty() && !IsSafeFileName(parts[i])) return false;
  }
  return IsSafeFileName(parts.back());
}

// Stored names use '\'; on Linux that becomes '/'.
std::string ToPlatformPath(const std::string& stored) {
  std::string path = Cp1254ToUtf8(stored);
#ifndef _WIN32
  std::replace(path.begin(), path.end(), '\\', '/');
#endif
  return path;
}

}  // namespace

bool IsDeviceName(const std::string& name) {
  const std::optional<std::string> stored = Utf8ToCp1254(name);
  return stored && IsStoredDeviceName(*stored);
}

std::string IncludeTrailingDelimiter(const std::string& dir) {
  if (dir.empty() || dir.back() == kPathDelim) return dir;
  return dir + kPathDelim;
}

std::string ExcludeTrailingDelimiter(const std::string& dir) {
  if (!dir.empty() && IsDelimiter(dir.back())) return dir.substr(0, dir.size() - 1);
  return dir;
}

std::string ExtractFilePath(const std::string& path) {
  for (std::size_t i = path.size(); i > 0; --i) {
    const char c = path[i - 1];
#ifdef _WIN32
    if (IsDelimiter(c) || c == ':') return path.substr(0, i);
#else
    if (IsDelimiter(c)) return path.substr(0, i);
#endif
  }
  return std::string();
}

std::vector<std::string> SplitPath(const std::string& path) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : path) {
    if (!IsDelimiter(c)) {
      part.push_back(c);
    } else if (!part.empty()) {
      parts.push_back(part);
      part.clear();
    }
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}

std::string ChangeFileExt(const std::string& path, const std::string& ext) {
  const std::size_t name_start = ExtractFilePath(path).size();
  const std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || dot < name_start) return path + ext;
  return path.substr(0, dot) + ext;
}

std::optional<std::string> TargetPath(const std::string& dest_dir, const std::string& stored_name,
                                      bool full_path) {
  if (stored_name.find('\0') != std::string::npos) return std::nullopt;
  if (dest_dir.empty()) {
    for (const std::string& part : SplitStored(stored_name)) {
      if (!IsPlainName(part)) return std::nullopt;
    }
    return ToPlatformPath(stored_name);
  }
  if (full_path) {
    const std::string rel = stored_name.substr(std::min<std::size_t>(3, stored_name.size()));
    if (!IsSafeRelativePath(rel)) return std::nullopt;
    return dest_dir + ToPlatformPath(rel);
  }
  const std::size_t cut = stored_name.find_last_of("\\/:");
  const std::string file_name =
      cut == std::string::npos ? stored_name : stored_name.substr(cut + 1);
  if (!IsSafeFileName(file_name)) return std::nullopt;
  return dest_dir + Cp1254ToUtf8(file_name);
}

}  // namespace backup
