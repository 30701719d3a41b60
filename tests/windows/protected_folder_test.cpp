// Folders only administrators and SYSTEM can change: the verdict on security
// descriptors, read from SDDL, and the folder the installation makes. Wine
// keeps no access lists on files (it reports the Unix owner and mode), so
// the descriptors are judged here apart from any file, each both by the rule
// of Windows and with the running account as Wine's stand-in.
#include "platform/protected_folder.h"

#include <windows.h>
#include <aclapi.h>
#include <gtest/gtest.h>
#include <sddl.h>

#include <string>
#include <vector>

#include "case_name.h"
#include "core/utf8.h"
#include "core/win32_handles.h"
#include "files.h"
#include "test_support.h"

namespace {

using setup::platform::TProtectedFolder;

// The account the elevated program runs as, in these cases.
constexpr wchar_t kInstallingAccount[] = L"S-1-5-21-1-2-3-1001";

struct DescriptorCase {
  std::string name;
  std::wstring sddl;
  bool trusted;             // by the rule of Windows
  bool trusted_under_wine;  // with the installing account as Wine's stand-in
};

class DescriptorTest : public ::testing::TestWithParam<DescriptorCase> {};

TEST_P(DescriptorTest, OnlyAdministrationMayChangeTheFolder) {
  core::TLocalMemory<PSECURITY_DESCRIPTOR> descriptor;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
      GetParam().sddl.c_str(), SDDL_REVISION_1, descriptor.receive(), nullptr))
      << GetLastError();
  const std::string why = setup::platform::WhyOthersCanChange(descriptor.get(), nullptr);
  EXPECT_EQ(why.empty(), GetParam().trusted) << why;
  core::TLocalMemory<PSID> account;
  ASSERT_TRUE(ConvertStringSidToSidW(kInstallingAccount, account.receive()));
  const std::string why_under_wine =
      setup::platform::WhyOthersCanChange(descriptor.get(), account.get());
  EXPECT_EQ(why_under_wine.empty(), GetParam().trusted_under_wine) << why_under_wine;
}

INSTANTIATE_TEST_SUITE_P(
    Descriptors, DescriptorTest,
    ::testing::Values(
        DescriptorCase{"MadeByTheInstallation", setup::platform::kProtectedFolderSddl, true, true},
        DescriptorCase{"OwnedByAdministratorsOnlyAdministrationWrites",
                       L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FR;;;AU)", true, true},
        DescriptorCase{"OwnedBySystem", L"O:SYD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)", true, true},
        DescriptorCase{"ProgramFilesLike",
                       L"O:S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464"
                       L"D:PAI(A;OICI;FA;;;S-1-5-80-956008885-3418522649-1831038044-1853292631-"
                       L"2271478464)(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)"
                       L"(A;OICIIO;GA;;;CO)",
                       true, true},
        DescriptorCase{"UsersDeniedWriting",
                       L"O:BAD:(D;OICI;FW;;;BU)(A;OICI;FA;;;BA)(A;OICI;FR;;;BU)", true, true},
        // What the administrator's programs made before elevation: their
        // account is the owner, or may write there.
        DescriptorCase{"OwnedByTheInstallingAccount",
                       L"O:S-1-5-21-1-2-3-1001D:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)", false, true},
        DescriptorCase{"WritableByTheInstallingAccount",
                       L"O:BAD:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;S-1-5-21-1-2-3-1001)",
                       false, true},
        DescriptorCase{"OwnedAndWritableByTheInstallingAccount",
                       L"O:S-1-5-21-1-2-3-1001D:(A;OICI;FA;;;SY)(A;OICI;FA;;;S-1-5-21-1-2-3-1001)",
                       false, true},
        DescriptorCase{"OwnedByAnotherUser", L"O:S-1-5-21-1-2-3-1002D:(A;OICI;FA;;;SY)", false,
                       false},
        DescriptorCase{"WritableByAnotherUser",
                       L"O:BAD:(A;OICI;FA;;;BA)(A;OICI;FA;;;S-1-5-21-1-2-3-1002)", false, false},
        // C:\ProgramData: users may make files and folders in it.
        DescriptorCase{"InheritedFromTheDataFolder",
                       L"O:SYD:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICIIO;GA;;;CO)"
                       L"(A;OICI;0x1200a9;;;BU)(A;CI;0x116;;;BU)",
                       false, false},
        DescriptorCase{"UsersMayAddFiles", L"O:BAD:(A;OICI;FA;;;BA)(A;;0x2;;;BU)", false, false},
        DescriptorCase{"UsersMayDelete", L"O:BAD:(A;OICI;FA;;;BA)(A;;SD;;;BU)", false, false},
        DescriptorCase{"UsersMayRewriteTheAccessList", L"O:BAD:(A;OICI;FA;;;BA)(A;;WD;;;BU)", false,
                       false},
        DescriptorCase{"InheritedOnlyByWhatIsMadeInIt", L"O:BAD:(A;OICI;FA;;;BA)(A;OICIIO;FA;;;AU)",
                       false, false},
        DescriptorCase{"EveryoneFullControl", L"O:BAD:(A;OICI;FA;;;WD)", false, false},
        DescriptorCase{"CreatorOwnerOnTheFolderItself", L"O:BAD:(A;OICI;FA;;;BA)(A;;FA;;;CO)",
                       false, false}),
    testing_support::CaseName());

// A descriptor without an access list gives everyone every right. (Made by
// hand: Wine's SDDL reader makes an empty list of "NO_ACCESS_CONTROL".)
TEST(ProtectedFolder, NoAccessListLetsEveryoneChangeIt) {
  BYTE owner[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof owner;
  ASSERT_TRUE(CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, owner, &size));
  SECURITY_DESCRIPTOR descriptor;
  ASSERT_TRUE(InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION));
  ASSERT_TRUE(SetSecurityDescriptorOwner(&descriptor, owner, FALSE));
  ASSERT_TRUE(SetSecurityDescriptorDacl(&descriptor, TRUE, nullptr, FALSE));
  EXPECT_EQ(setup::platform::WhyOthersCanChange(&descriptor, nullptr),
            "it has no access list, so everyone may change it");
}

// What the installation makes is opened again and held; what is there
// beforehand and is no folder is refused.
TEST(ProtectedFolder, MadeThenHeldAndAFileInItsPlaceRefused) {
  testing_support::TempDir root;
  std::string why;
  const std::optional<TProtectedFolder> made = TProtectedFolder::Make(root.Path("kaldir"), why);
  ASSERT_TRUE(made.has_value()) << why;
  EXPECT_EQ(made->Below("kaldir.exe"), root.Path("kaldir") + "\\kaldir.exe");
  // Held without delete sharing: it cannot be renamed away meanwhile.
  EXPECT_FALSE(
      MoveFileW(core::Widen(root.Path("kaldir")).c_str(), core::Widen(root.Path("moved")).c_str()));

  e2e::WriteFileBytes(root.Path("file"), "x");
  EXPECT_FALSE(TProtectedFolder::Make(root.Path("file"), why).has_value());
  EXPECT_EQ(why, "it is not a folder");
  EXPECT_FALSE(TProtectedFolder::Open(root.Path("missing"), why).has_value());
  EXPECT_FALSE(why.empty());
}

std::string ProcessAccountText() {
  core::TUniqueHandle token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.receive())) return std::string();
  std::vector<BYTE> user(SECURITY_MAX_SID_SIZE + sizeof(TOKEN_USER));
  DWORD size = static_cast<DWORD>(user.size());
  if (!GetTokenInformation(token.get(), TokenUser, user.data(), size, &size)) return std::string();
  core::TLocalMemory<wchar_t*> text;
  if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid,
                              text.receive())) {
    return std::string();
  }
  return core::Narrow(text.get());
}

// Wine reads every folder back as the running account's, with every right
// for it, whatever it was made with: by the rule of Windows the folder the
// installation makes is refused, and only the stand-in lets it be used under
// Wine. Should Wine keep access lists one day, this fails and the stand-in
// can go. What the mode bits let others do is refused all the same.
TEST(ProtectedFolder, UnderWineTheRunningAccountStandsInForAdministrators) {
  if (GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") == nullptr) {
    GTEST_SKIP() << "what Wine reports of files";
  }
  testing_support::TempDir root;
  std::string why;
  ASSERT_TRUE(TProtectedFolder::Make(root.Path("kaldir"), why).has_value()) << why;
  core::TLocalMemory<PSECURITY_DESCRIPTOR> descriptor;
  ASSERT_EQ(GetNamedSecurityInfoW(core::Widen(root.Path("kaldir")).c_str(), SE_FILE_OBJECT,
                                  OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr,
                                  nullptr, nullptr, nullptr, descriptor.receive()),
            static_cast<DWORD>(ERROR_SUCCESS));
  const std::string account = ProcessAccountText();
  ASSERT_FALSE(account.empty());
  EXPECT_EQ(setup::platform::WhyOthersCanChange(descriptor.get(), nullptr),
            "it belongs to " + account);

  // Wine turns an access list given to a file into its mode bits.
  ASSERT_TRUE(CreateDirectoryW(core::Widen(root.Path("open")).c_str(), nullptr));
  core::TLocalMemory<PSECURITY_DESCRIPTOR> everyone;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
      L"D:(A;OICI;FA;;;WD)", SDDL_REVISION_1, everyone.receive(), nullptr));
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL dacl = nullptr;
  ASSERT_TRUE(GetSecurityDescriptorDacl(everyone.get(), &present, &dacl, &defaulted));
  ASSERT_EQ(SetNamedSecurityInfoW(core::Widen(root.Path("open")).data(), SE_FILE_OBJECT,
                                  DACL_SECURITY_INFORMATION, nullptr, nullptr, dacl, nullptr),
            static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_FALSE(TProtectedFolder::Open(root.Path("open"), why).has_value());
  EXPECT_EQ(why, "S-1-1-0 may change it");
}

}  // namespace
