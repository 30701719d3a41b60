// Registry keys whose rights a test takes away, so the registry refuses a write
// there as it does for a user without rights.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace shell_test {

// For the scope, nobody may set values in root\key or make subkeys under it
// (a deny entry for Everyone heads the key's access list); reading, deleting
// and changing the rights stay allowed. The former rights come back at the
// end. The key must exist. Throws e2e::DriverError.
class DeniedKeyWrites {
 public:
  DeniedKeyWrites(HKEY root, const std::string& key);
  ~DeniedKeyWrites();
  DeniedKeyWrites(const DeniedKeyWrites&) = delete;
  DeniedKeyWrites& operator=(const DeniedKeyWrites&) = delete;

 private:
  HKEY root_;
  std::string key_;
  std::vector<BYTE> former_;  // the key's self-relative security descriptor (DACL)
};

}  // namespace shell_test
