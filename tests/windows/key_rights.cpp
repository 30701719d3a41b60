/*
 * Swaps a registry key's access list for one that refuses writes, and puts the old one back on
 * destruction. The constructor copies the old list into former_ before it sets the new one, and
 * the destructor opens the key again by its root and path.
 */
#include "key_rights.h"

#include <sddl.h>

#include "common.h"
#include "core/utf8.h"
#include "core/win32_handles.h"

namespace shell_test {
namespace {

core::TUniqueKey OpenForRights(HKEY root, const std::string& key) {
  core::TUniqueKey handle;
  const LONG result =
      RegOpenKeyExW(root, core::Widen(key).c_str(), 0, READ_CONTROL | WRITE_DAC, handle.receive());
  if (result != ERROR_SUCCESS) e2e::ThrowWin32Error("RegOpenKeyExW " + key, result);
  return handle;
}

}  // namespace

DeniedKeyWrites::DeniedKeyWrites(HKEY root, const std::string& key) : root_(root), key_(key) {
  const core::TUniqueKey handle = OpenForRights(root, key);
  DWORD size = 0;
  // The call without a buffer is meant to fail: it only reports the size that former_ needs.
  LONG result = RegGetKeySecurity(handle.get(), DACL_SECURITY_INFORMATION, nullptr, &size);
  if (result != ERROR_INSUFFICIENT_BUFFER) e2e::ThrowWin32Error("RegGetKeySecurity " + key, result);
  former_.resize(size);
  result = RegGetKeySecurity(handle.get(), DACL_SECURITY_INFORMATION, former_.data(), &size);
  if (result != ERROR_SUCCESS) e2e::ThrowWin32Error("RegGetKeySecurity " + key, result);

  // Everyone: deny KEY_SET_VALUE | KEY_CREATE_SUB_KEY, then allow everything.
  core::TLocalMemory<PSECURITY_DESCRIPTOR> denied;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(
          L"D:(D;;0x6;;;WD)(A;;KA;;;WD)", SDDL_REVISION_1, denied.receive(), nullptr)) {
    e2e::ThrowLastError("ConvertStringSecurityDescriptorToSecurityDescriptorW");
  }
  // The last step that can throw: if the constructor fails, no destructor runs, but the key still
  // has its former rights.
  result = RegSetKeySecurity(handle.get(), DACL_SECURITY_INFORMATION, denied.get());
  if (result != ERROR_SUCCESS) e2e::ThrowWin32Error("RegSetKeySecurity " + key, result);
}

DeniedKeyWrites::~DeniedKeyWrites() {
  core::TUniqueKey handle;
  // The deny entry leaves out WRITE_DAC, so this still opens. A failure is passed over, as a
  // destructor must not throw.
  if (RegOpenKeyExW(root_, core::Widen(key_).c_str(), 0, WRITE_DAC, handle.receive()) ==
      ERROR_SUCCESS) {
    RegSetKeySecurity(handle.get(), DACL_SECURITY_INFORMATION, former_.data());
  }
}

}  // namespace shell_test
