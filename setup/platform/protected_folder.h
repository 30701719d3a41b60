// Folders that only administrators and SYSTEM can change, for what an
// elevated program later runs or trusts: the uninstaller and its record.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "core/win32_handles.h"

namespace setup::platform {

// The security the installation gives such a folder, as SDDL: owned by
// Administrators, not inheriting from its parent; SYSTEM and Administrators
// full control, Users read and execute, for the folder and all within it.
inline constexpr wchar_t kProtectedFolderSddl[] =
    L"O:BAG:SYD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";

// Why a security descriptor lets someone other than administrators and
// SYSTEM change the folder or what is made in it; empty when it does not.
// Refused: an owner other than Administrators, SYSTEM or TrustedInstaller (an
// owner may always rewrite the DACL), no DACL (everyone has every right), and
// any allowing entry that grants a right to write, append, delete, or change
// attributes, permissions or owner to any other account, for the folder or
// inherited by what is made in it. CREATOR OWNER's inherit-only entries pass:
// only those who can write make things there. The account the elevated
// program runs as is no exception: its unelevated programs run as it too.
// `wine_account` is null on Windows. Wine keeps no access lists and names the
// running account as the owner and full holder of every file; under Wine that
// account is given here and trusted as Administrators are, as nothing would
// pass otherwise (the tests and the demo run there).
std::string WhyOthersCanChange(PSECURITY_DESCRIPTOR descriptor, PSID wine_account);

// An open folder that only administrators and SYSTEM can change, held
// without delete sharing so it cannot be renamed or replaced while held.
class TProtectedFolder {
 public:
  // Opens the folder at path, never through a link or junction, and checks
  // its owner and DACL; under Wine alone (ntdll exports wine_get_version)
  // with this process's account as `wine_account`. Nothing, with why, when
  // it is missing, not a plain folder, or others can change it.
  static std::optional<TProtectedFolder> Open(const std::string& path, std::string& why);

  // Makes the folder with kProtectedFolderSddl; when something is there
  // already it must pass Open's checks. Its parent must exist.
  static std::optional<TProtectedFolder> Make(const std::string& path, std::string& why);

  const std::string& Path() const { return path_; }
  // path + '\' + name
  std::string Below(const std::string& name) const;

 private:
  TProtectedFolder(std::string path, core::TUniqueHandle handle)
      : path_(std::move(path)), handle_(std::move(handle)) {}

  std::string path_;
  core::TUniqueHandle handle_;
};

}  // namespace setup::platform
