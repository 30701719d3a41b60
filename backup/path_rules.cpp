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

// A part Windows takes as it stands: no trimming, no device. Parts made only
// of dots and spaces ("..", ". .") end in one and are refused with them.
// Other characters Windows refuses are left to the system that creates the
// file: they cannot move it elsewhere.
bool IsTakenAsItStands(const std::string& part) {
  return !EndsInDotOrSpace(part) && !IsStoredDeviceName(part);
}

bool IsSafeFileName(const std::string& part) {
  return !part.empty() && IsTakenAsItStands(part) && part.find(':') == std::string::npos;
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
      if (!IsTakenAsItStands(part)) return std::nullopt;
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
