// Whole registry trees as tests see them: read into a map, or put aside for a
// test and brought back afterwards.
#pragma once

#include <windows.h>

#include <map>
#include <string>

namespace shell_test {

bool KeyExists(HKEY root, const std::string& key);

// Every key and value below root\key (the key included), by path relative to
// root: a key is "path" -> "(key)", its default value "path\@" and a named
// value "path\name", each -> "REG_SZ:<data>" (or "type <n>" for other types).
// Empty when the key does not exist. Throws e2e::DriverError.
std::map<std::string, std::string> ReadTree(HKEY root, const std::string& key);

// Moves root\key with everything below it out of the way for the scope (a
// copy under HKCU\Software\ZemridShellTests\Aside) and puts it back at the
// end, replacing what the test left there; a key that did not exist is
// deleted again at the end. Throws e2e::DriverError.
class KeyTreeAside {
 public:
  KeyTreeAside(HKEY root, const std::string& key);
  ~KeyTreeAside();
  KeyTreeAside(const KeyTreeAside&) = delete;
  KeyTreeAside& operator=(const KeyTreeAside&) = delete;

 private:
  HKEY root_;
  std::string key_;
  bool existed_;
};

}  // namespace shell_test
