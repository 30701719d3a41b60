#include "distribution.h"

#include <cstdint>
#include <cstring>
#include <exception>
#include <map>
#include <optional>

#include "backup/cp1254.h"
#include "backup/path_rules.h"
#include "backup/stream.h"
#include "core/utf8.h"

namespace setuparc {
namespace {

// Unicode's simple upper case for the letters Windows-1254 holds; NTFS
// compares names through such a table. ı goes to I as i does; İ stays.
char32_t UpperCase(char32_t c) {
  if (c >= U'a' && c <= U'z') return c - 0x20;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
  switch (c) {
    case 0xFF:
      return 0x178;  // ÿ
    case 0x131:
      return U'I';  // ı
    case 0x11F:
      return 0x11E;  // ğ
    case 0x15F:
      return 0x15E;  // ş
    case 0x153:
      return 0x152;  // œ
    case 0x161:
      return 0x160;  // š
    default:
      return c;
  }
}

// The names the installation itself puts beside setup.0's files.
constexpr const char* kInstallationNames[] = {"kaldir.exe", "kaldir.dat", "_zemriddata", "_calisma",
                                              "_kullanicidata"};

bool HasCharacterWindowsRefuses(const std::string& name) {
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || std::strchr("\\/:*?\"<>|", c) != nullptr) return true;
  }
  return false;
}

std::uint32_t LittleEndian(const std::string& bytes, std::size_t at, std::size_t size) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < size; ++i) {
    value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  }
  return value;
}

}  // namespace

std::string WindowsFoldedName(const std::string& utf8) {
  std::string folded;
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    const std::optional<char32_t> c = core::NextUtf8(utf8, pos);
    if (!c) {
      folded += utf8[pos++];  // not UTF-8: compared as it is
      continue;
    }
    core::AppendUtf8(folded, UpperCase(*c));
  }
  return folded;
}

std::string WhyNameRefused(const std::string& utf8_name, bool in_program_folder) {
  const std::optional<std::string> stored = backup::Utf8ToCp1254(utf8_name);
  if (!stored) return "has no Windows-1254 form, which archives store names in";
  if (HasCharacterWindowsRefuses(utf8_name)) {
    return "holds a character Windows does not allow in a file name";
  }
  if (utf8_name.back() == '.' || utf8_name.back() == ' ') {
    return "ends in a dot or a space, which Windows drops";
  }
  if (backup::IsDeviceName(utf8_name)) return "is the name of a device on Windows";
  const std::string dest = std::string("D") + backup::kPathDelim;
  const std::optional<std::string> target = backup::TargetPath(dest, *stored, false);
  if (!target || *target != dest + utf8_name) {
    return "would not be restored under this name";
  }
  if (in_program_folder) {
    for (const char* own : kInstallationNames) {
      if (WindowsFoldedName(utf8_name) == WindowsFoldedName(own)) {
        return "is a name the installation uses itself";
      }
    }
  }
  return std::string();
}

std::vector<std::pair<std::string, std::string>> CollidingNames(
    const std::vector<std::string>& names) {
  std::vector<std::pair<std::string, std::string>> collisions;
  std::map<std::string, std::string> seen;
  for (const std::string& name : names) {
    const auto [at, added] = seen.emplace(WindowsFoldedName(name), name);
    if (!added) collisions.emplace_back(at->second, name);
  }
  return collisions;
}

std::vector<std::string> MissingProgramFiles(const std::vector<std::string>& names) {
  std::vector<std::string> missing;
  for (const char* required : kRequiredProgramFiles) {
    bool found = false;
    for (const std::string& name : names) {
      found = found || WindowsFoldedName(name) == WindowsFoldedName(required);
    }
    if (!found) missing.push_back(required);
  }
  return missing;
}

std::string WhyTextRefused(const std::string& utf8) {
  if (utf8.find_first_of("\r\n") != std::string::npos) return "holds a line break";
  if (utf8.find('\x1A') != std::string::npos) {
    return "holds byte 26 (Ctrl-Z), where setup.txt's line would end";
  }
  if (!backup::Utf8ToCp1254(utf8)) return "has a character Windows-1254 cannot hold";
  return std::string();
}

std::string SetupTextBytes(const std::string& name, const std::string& description) {
  return backup::Utf8ToCp1254(name).value_or(std::string()) + "\r\n" +
         backup::Utf8ToCp1254(description).value_or(std::string()) + "\r\n";
}

std::string WhyNotWindowsProgram(const std::string& path) {
  std::string head(4096, '\0');
  try {
    backup::TFileStream file(path, backup::TFileMode::fmOpenReadPlainFile);
    head.resize(file.Read(&head[0], head.size()));
  } catch (const std::exception& error) {
    return error.what();
  }
  if (head.size() < 0x40 || head.compare(0, 2, "MZ") != 0) return "it does not start as a program";
  const std::size_t pe = LittleEndian(head, 0x3C, 4);
  if (pe > head.size() - 6 || head.compare(pe, 4, std::string("PE\0\0", 4)) != 0) {
    return "it has no PE header";
  }
  const std::uint32_t machine = LittleEndian(head, pe + 4, 2);
  if (machine != 0x8664 && machine != 0x14C) return "it is not a program for x86 Windows";
  return std::string();
}

}  // namespace setuparc
