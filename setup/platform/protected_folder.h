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
// Refused: an owner other than Administrators, SYSTEM, TrustedInstaller or
// `self` (an owner may always rewrite the DACL), no DACL (everyone has every
// right), and any allowing entry that grants a right to write, append,
// delete, or change attributes, permissions or owner to any other account,
// for the folder or inherited by what is made in it. CREATOR OWNER's
// inherit-only entries pass: only those who can write make things there.
// `self` (may be null) is the account the elevated program runs as: what it
// made itself before it was elevated is its own (Windows does not keep an
// account's elevated and plain programs apart; Wine owns every file by it).
std::string WhyOthersCanChange(PSECURITY_DESCRIPTOR descriptor, PSID self);

// An open folder that only administrators and SYSTEM can change, held
// without delete sharing so it cannot be renamed or replaced while held.
class TProtectedFolder {
 public:
  // Opens the folder at path, never through a link or junction, and checks
  // its owner and DACL, with this process's account as `self`. Nothing, with why, when it is
  // missing, not a plain folder, or others can change it.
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
