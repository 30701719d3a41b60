// The version record and icons of an executable, as Explorer shows them:
// read with GetFileVersionInfoW and VerQueryValueW, not from the build.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace e2e {

struct VersionRecord {
  std::string file_version;     // the fixed part: "1.0.0.54"
  std::string product_version;  // the fixed part: "1.0.0.0"
  // \VarFileInfo\Translation: language and code page of each string table.
  std::vector<std::pair<WORD, WORD>> translations;
  std::vector<BYTE> data;  // the whole record, for String()

  // A value of the string table of `translation` ("FileDescription", ...);
  // nothing when the table or the value is missing.
  std::optional<std::string> String(std::pair<WORD, WORD> translation,
                                    const std::string& name) const;
};

// Throws DriverError when the file has no version record.
VersionRecord ReadVersionRecord(const std::string& path);

// How many icons the file holds (ExtractIconExW).
int IconCount(const std::string& path);

}  // namespace e2e
