/*
 * Loads an executable's version resource into one byte buffer and reads values out of it.
 * ReadVersionRecord has to run first: it fills the buffer, both dotted versions and the
 * translation pairs. One of those pairs then goes to String, which searches the same buffer again
 * for a named text.
 */
#include "version_info.h"

#include <shellapi.h>

#include <cstdio>

#include "common.h"
#include "core/utf8.h"

namespace e2e {

namespace {

std::string Dotted(DWORD high, DWORD low) {
  char text[48];
  std::snprintf(text, sizeof(text), "%lu.%lu.%lu.%lu", static_cast<unsigned long>(HIWORD(high)),
                static_cast<unsigned long>(LOWORD(high)), static_cast<unsigned long>(HIWORD(low)),
                static_cast<unsigned long>(LOWORD(low)));
  return text;
}

}  // namespace

std::optional<std::string> VersionRecord::String(std::pair<WORD, WORD> translation,
                                                 const std::string& name) const {
  wchar_t block[80];
  // The pair {0x0409, 0x04B0} becomes the table name 040904B0, and the value's name follows the
  // last backslash.
  std::swprintf(block, 80, L"\\StringFileInfo\\%04X%04X\\", translation.first, translation.second);
  void* value = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(data.data(), (block + core::Widen(name)).c_str(), &value, &length) ||
      value == nullptr) {
    return std::nullopt;
  }
  std::wstring text(static_cast<const wchar_t*>(value), length);
  while (!text.empty() && text.back() == L'\0') text.pop_back();
  return core::Narrow(text);
}

VersionRecord ReadVersionRecord(const std::string& path) {
  const std::wstring file = core::Widen(path);
  const DWORD size = GetFileVersionInfoSizeW(file.c_str(), nullptr);
  if (size == 0) ThrowLastError("GetFileVersionInfoSizeW " + path);
  VersionRecord record;
  record.data.resize(size);
  if (!GetFileVersionInfoW(file.c_str(), 0, size, record.data.data())) {
    ThrowLastError("GetFileVersionInfoW " + path);
  }
  void* value = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(record.data.data(), L"\\", &value, &length) ||
      length < sizeof(VS_FIXEDFILEINFO)) {
    throw DriverError("no fixed version part in " + path);
  }
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
  record.file_version = Dotted(fixed->dwFileVersionMS, fixed->dwFileVersionLS);
  record.product_version = Dotted(fixed->dwProductVersionMS, fixed->dwProductVersionLS);
  if (VerQueryValueW(record.data.data(), L"\\VarFileInfo\\Translation", &value, &length)) {
    const auto* pairs = static_cast<const WORD*>(value);
    // For this binary value the length is in bytes: 8 bytes are 4 WORDs, so i takes 0 and 2. A
    // leftover single WORD is ignored.
    for (UINT i = 0; i + 1 < length / sizeof(WORD); i += 2) {
      record.translations.emplace_back(pairs[i], pairs[i + 1]);
    }
  }
  return record;
}

int IconCount(const std::string& path) {
  // Index -1 with no output arrays asks for the count alone, so there are no icon handles to
  // destroy.
  return static_cast<int>(ExtractIconExW(core::Widen(path).c_str(), -1, nullptr, nullptr, 0));
}

}  // namespace e2e
