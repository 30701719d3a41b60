#include "platform/protected_folder.h"

#include <aclapi.h>
#include <sddl.h>

#include <vector>

#include "core/system_error.h"
#include "core/utf8.h"
#include "platform/files.h"

namespace setup::platform {
namespace {

// SYSTEM's and Administrators' own, and the owner of Windows' own files.
constexpr wchar_t kTrustedInstallerSid[] =
    L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";

// Rights that change a folder, its entries or what is made in it.
constexpr ACCESS_MASK kChangingRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA |
                                        FILE_DELETE_CHILD | FILE_WRITE_ATTRIBUTES | DELETE |
                                        WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

// One well-known SID, in a buffer of its own.
class TWellKnownSid {
 public:
  explicit TWellKnownSid(WELL_KNOWN_SID_TYPE type) {
    DWORD size = sizeof buffer_;
    valid_ = CreateWellKnownSid(type, nullptr, buffer_, &size) != 0;
  }
  bool Is(PSID sid) const { return valid_ && EqualSid(sid, const_cast<BYTE*>(buffer_)) != 0; }

 private:
  BYTE buffer_[SECURITY_MAX_SID_SIZE] = {};
  bool valid_ = false;
};

bool IsTrustedInstaller(PSID sid) {
  core::TLocalMemory<PSID> trusted;
  return ConvertStringSidToSidW(kTrustedInstallerSid, trusted.receive()) &&
         EqualSid(sid, trusted.get()) != 0;
}

bool IsTrusted(PSID sid, PSID wine_account) {
  const TWellKnownSid administrators(WinBuiltinAdministratorsSid);
  const TWellKnownSid system(WinLocalSystemSid);
  return administrators.Is(sid) || system.Is(sid) || IsTrustedInstaller(sid) ||
         (wine_account != nullptr && EqualSid(sid, wine_account) != 0);
}

// Wine's ntdll names its version; Windows' has no such export, and ntdll is
// always the system's own.
bool UnderWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// The account this process runs as, in a buffer of its own; empty when the
// token cannot tell.
std::vector<BYTE> ProcessAccount() {
  core::TUniqueHandle token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.receive())) return {};
  DWORD size = 0;
  GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  std::vector<BYTE> buffer(size);
  if (size == 0 || !GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) {
    return {};
  }
  const PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
  std::vector<BYTE> account(GetLengthSid(sid));
  if (!CopySid(static_cast<DWORD>(account.size()), account.data(), sid)) return {};
  return account;
}

std::string SidText(PSID sid) {
  core::TLocalMemory<wchar_t*> text;
  if (!ConvertSidToStringSidW(sid, text.receive())) return "an unknown account";
  return core::Narrow(text.get());
}

// Why one entry of the DACL lets others change things; empty when it does not.
std::string WhyEntryLetsOthersChange(const ACE_HEADER* header, PSID wine_account) {
  switch (header->AceType) {
    case ACCESS_DENIED_ACE_TYPE:
    case ACCESS_DENIED_OBJECT_ACE_TYPE:
    case ACCESS_DENIED_CALLBACK_ACE_TYPE:
    case ACCESS_DENIED_CALLBACK_OBJECT_ACE_TYPE:
      return std::string();  // denials only take rights away
    case ACCESS_ALLOWED_ACE_TYPE:
    case ACCESS_ALLOWED_CALLBACK_ACE_TYPE:
      break;
    default:
      return "it has an entry of a kind not checked here (" + std::to_string(header->AceType) + ")";
  }
  // Both allowing kinds begin as ACCESS_ALLOWED_ACE does.
  const auto* ace = reinterpret_cast<const ACCESS_ALLOWED_ACE*>(header);
  if ((ace->Mask & kChangingRights) == 0) return std::string();
  const PSID sid = const_cast<DWORD*>(&ace->SidStart);
  if (IsTrusted(sid, wine_account)) return std::string();
  const TWellKnownSid creator_owner(WinCreatorOwnerSid);
  if (creator_owner.Is(sid) && (header->AceFlags & INHERIT_ONLY_ACE) != 0) return std::string();
  return SidText(sid) + " may change it";
}

}  // namespace

std::string WhyOthersCanChange(PSECURITY_DESCRIPTOR descriptor, PSID wine_account) {
  PSID owner = nullptr;
  BOOL defaulted = FALSE;
  if (!GetSecurityDescriptorOwner(descriptor, &owner, &defaulted) || owner == nullptr) {
    return "it has no owner";
  }
  if (!IsTrusted(owner, wine_account)) return "it belongs to " + SidText(owner);
  BOOL present = FALSE;
  PACL dacl = nullptr;
  if (!GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted)) {
    return core::SystemErrorText(GetLastError());
  }
  if (!present || dacl == nullptr) return "it has no access list, so everyone may change it";
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    if (!GetAce(dacl, i, &ace)) return core::SystemErrorText(GetLastError());
    const std::string why =
        WhyEntryLetsOthersChange(static_cast<const ACE_HEADER*>(ace), wine_account);
    if (!why.empty()) return why;
  }
  return std::string();
}

std::optional<TProtectedFolder> TProtectedFolder::Open(const std::string& path, std::string& why) {
  core::TUniqueHandle folder(CreateFileW(
      core::Widen(path).c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES | FILE_LIST_DIRECTORY,
      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!folder) {
    why = core::SystemErrorText(GetLastError());
    return std::nullopt;
  }
  why = platform::WhyNotPlainFolder(folder.get(), path);
  if (!why.empty()) return std::nullopt;
  core::TLocalMemory<PSECURITY_DESCRIPTOR> descriptor;
  const DWORD read = GetSecurityInfo(folder.get(), SE_FILE_OBJECT,
                                     OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                     nullptr, nullptr, nullptr, nullptr, descriptor.receive());
  if (read != ERROR_SUCCESS) {
    why = core::SystemErrorText(read);
    return std::nullopt;
  }
  std::vector<BYTE> wine_account;
  if (UnderWine()) {
    wine_account = ProcessAccount();
    if (wine_account.empty()) {
      why = "the account this program runs as is unknown";
      return std::nullopt;
    }
  }
  why = WhyOthersCanChange(descriptor.get(), wine_account.empty() ? nullptr : wine_account.data());
  if (!why.empty()) return std::nullopt;
  return TProtectedFolder(path, std::move(folder));
}

std::optional<TProtectedFolder> TProtectedFolder::Make(const std::string& path, std::string& why) {
  core::TLocalMemory<PSECURITY_DESCRIPTOR> descriptor;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kProtectedFolderSddl, SDDL_REVISION_1,
                                                            descriptor.receive(), nullptr)) {
    why = core::SystemErrorText(GetLastError());
    return std::nullopt;
  }
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor.get(), FALSE};
  if (!CreateDirectoryW(core::Widen(path).c_str(), &attributes) &&
      GetLastError() != ERROR_ALREADY_EXISTS) {
    why = core::SystemErrorText(GetLastError());
    return std::nullopt;
  }
  // What is there now, made here or by anyone before, is checked alike.
  return Open(path, why);
}

std::string TProtectedFolder::Below(const std::string& name) const { return path_ + "\\" + name; }

}  // namespace setup::platform
