/*
 * Judges names, texts and program files against the rules of an installation, before or after a
 * distribution is made. The Why functions share one convention: they return the first reason found
 * as a phrase to follow the name, or an empty string when nothing is wrong. Names are tested in
 * the form archives store, and compared through the backup library's own folding, so the answers
 * match what Windows would do with them. SetupTextBytes relies on WhyTextRefused having passed
 * both of its texts.
 */
#include "distribution.h"

#include <cstdint>
#include <exception>
#include <map>
#include <optional>

#include "backup/cp1254.h"
#include "backup/path_rules.h"
#include "backup/stream.h"
#include "backup/windows_names.h"
#include "release/setup_text.h"

namespace setuparc {
namespace {

// Where the PE header must start to be found.
constexpr std::size_t kHeadSize = 4096;

// Reads up to four bytes, lowest first: 64 86 gives 0x8664. The caller must make sure that at +
// size lies within bytes. The cast to unsigned char keeps a byte above 0x7F from being
// sign-extended over the higher ones.
std::uint32_t LittleEndian(const std::string& bytes, std::size_t at, std::size_t size) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < size; ++i) {
    value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  }
  return value;
}

}  // namespace

std::string WhyNameRefused(const std::string& utf8_name, bool in_program_folder) {
  const std::optional<std::string> stored = backup::Utf8ToCp1254(utf8_name);
  if (!stored) return "has no Windows-1254 form, which archives store names in";
  switch (backup::NameFault(utf8_name)) {
    case backup::TNameFault::None:
      break;
    case backup::TNameFault::Empty:
      return "is empty";
    case backup::TNameFault::RefusedCharacter:
      return "holds a character Windows does not allow in a file name";
    case backup::TNameFault::EndsInDotOrSpace:
      return "ends in a dot or a space, which Windows drops";
    case backup::TNameFault::DeviceName:
      return "is the name of a device on Windows";
  }
  // A trial restore into a made-up folder D: the result must be exactly that folder plus the name,
  // so a name that TargetPath rejects or changes is refused.
  const std::string dest = std::string("D") + backup::kPathDelim;
  const std::optional<std::string> target = backup::TargetPath(dest, *stored, false);
  if (!target || *target != dest + utf8_name) {
    return "would not be restored under this name";
  }
  if (in_program_folder) {
    // The installation's own folders beside setup.0's files (its uninstaller and
    // record live elsewhere, where only administrators write).
    for (const char* own : release::kWorkingFolderNames) {
      if (backup::SameName(utf8_name, own)) {
        return "is a name the installation uses itself";
      }
    }
  }
  return std::string();
}

// The first spelling seen stays in the map, so three spellings of one name give two pairs, both
// starting with the first. An exact duplicate is reported too.
std::vector<std::pair<std::string, std::string>> CollidingNames(
    const std::vector<std::string>& names) {
  std::vector<std::pair<std::string, std::string>> collisions;
  std::map<std::string, std::string> seen;
  for (const std::string& name : names) {
    const auto [at, added] = seen.emplace(backup::FoldedName(name), name);
    if (!added) collisions.emplace_back(at->second, name);
  }
  return collisions;
}

std::vector<std::string> MissingProgramFiles(const std::vector<std::string>& names) {
  std::vector<std::string> missing;
  for (const char* required : kRequiredProgramFiles) {
    bool found = false;
    for (const std::string& name : names) {
      found = found || backup::SameName(name, required);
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
  // The length is counted after conversion, because a letter such as ş takes two bytes in UTF-8
  // but one in Windows-1254. A text of exactly the limit passes.
  const std::optional<std::string> stored = backup::Utf8ToCp1254(utf8);
  if (!stored) return "has a character Windows-1254 cannot hold";
  if (stored->size() > release::kMaxSetupTextLineSize) {
    return "is longer than setup.exe reads a line (" +
           std::to_string(release::kMaxSetupTextLineSize) + " bytes in Windows-1254)";
  }
  return std::string();
}

std::string SetupTextBytes(const std::string& name, const std::string& description) {
  return backup::Utf8ToCp1254(name).value_or(std::string()) + "\r\n" +
         backup::Utf8ToCp1254(description).value_or(std::string()) + "\r\n";
}

std::string WhyNotWindowsProgram(const std::string& path) {
  std::string head(kHeadSize, '\0');
  try {
    backup::TFileStream file(path, backup::TFileMode::fmOpenReadPlainFile);
    // Cut to what was read, so that a short file is judged by its own size and not by the zeros of
    // the buffer.
    head.resize(file.Read(&head[0], head.size()));
  } catch (const std::exception& error) {
    return error.what();
  }
  return WhyBytesAreNoWindowsProgram(head);
}

std::string WhyBytesAreNoWindowsProgram(std::string_view bytes) {
  const std::string head(bytes.substr(0, kHeadSize));
  // 0x40 bytes hold the whole DOS header, including the four at 0x3C that give the PE header's
  // offset.
  if (head.size() < 0x40 || head.compare(0, 2, "MZ") != 0) return "it does not start as a program";
  const std::size_t pe = LittleEndian(head, 0x3C, 4);
  // Six bytes are needed from pe on: the signature and the machine number. With a head of 4096
  // bytes the last offset accepted is 4090. The subtraction cannot wrap, since the head has at
  // least 0x40 bytes here.
  if (pe > head.size() - 6 || head.compare(pe, 4, std::string("PE\0\0", 4)) != 0) {
    return "it has no PE header";
  }
  const std::uint32_t machine = LittleEndian(head, pe + 4, 2);
  if (machine != 0x8664 && machine != 0x14C) return "it is not a program for x86 Windows";
  return std::string();
}

}  // namespace setuparc
