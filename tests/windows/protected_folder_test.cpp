// Folders only administrators and SYSTEM can change: the verdict on security
// descriptors, read from SDDL, and the folder the installation makes. Wine
// keeps no access lists on files (it reports the Unix owner and mode), so
// the descriptors are judged here apart from any file.
#include "platform/protected_folder.h"

#include <windows.h>
#include <gtest/gtest.h>
#include <sddl.h>

#include <string>

#include "case_name.h"
#include "core/utf8.h"
#include "core/win32_handles.h"
#include "files.h"
#include "test_support.h"

namespace {

using setup::platform::TProtectedFolder;

// The account the elevated program runs as, in these cases.
constexpr wchar_t kSelf[] = L"S-1-5-21-1-2-3-1001";

struct DescriptorCase {
  std::string name;
  std::wstring sddl;
  bool trusted;
};

class DescriptorTest : public ::testing::TestWithParam<DescriptorCase> {};

TEST_P(DescriptorTest, OnlyAdministrationMayChangeTheFolder) {
  core::TLocalMemory<PSECURITY_DESCRIPTOR> descriptor;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
      GetParam().sddl.c_str(), SDDL_REVISION_1, descriptor.receive(), nullptr))
      << GetLastError();
  core::TLocalMemory<PSID> self;
  ASSERT_TRUE(ConvertStringSidToSidW(kSelf, self.receive()));
  const std::string why = setup::platform::WhyOthersCanChange(descriptor.get(), self.get());
  EXPECT_EQ(why.empty(), GetParam().trusted) << why;
}

INSTANTIATE_TEST_SUITE_P(
    Descriptors, DescriptorTest,
    ::testing::Values(
        DescriptorCase{"MadeByTheInstallation", setup::platform::kProtectedFolderSddl, true},
        DescriptorCase{"ProgramFilesLike",
                       L"O:S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464"
                       L"D:PAI(A;OICI;FA;;;S-1-5-80-956008885-3418522649-1831038044-1853292631-"
                       L"2271478464)(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)"
                       L"(A;OICIIO;GA;;;CO)",
                       true},
        DescriptorCase{"OwnedByTheElevatedAccountItself",
                       L"O:S-1-5-21-1-2-3-1001D:(A;OICI;FA;;;SY)(A;OICI;FA;;;S-1-5-21-1-2-3-1001)",
                       true},
        DescriptorCase{"UsersDeniedWriting",
                       L"O:BAD:(D;OICI;FW;;;BU)(A;OICI;FA;;;BA)(A;OICI;FR;;;BU)", true},
        DescriptorCase{"OwnedByAnotherUser", L"O:S-1-5-21-1-2-3-1002D:(A;OICI;FA;;;SY)", false},
        // C:\ProgramData: users may make files and folders in it.
        DescriptorCase{"InheritedFromTheDataFolder",
                       L"O:SYD:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICIIO;GA;;;CO)"
                       L"(A;OICI;0x1200a9;;;BU)(A;CI;0x116;;;BU)",
                       false},
        DescriptorCase{"UsersMayAddFiles", L"O:BAD:(A;OICI;FA;;;BA)(A;;0x2;;;BU)", false},
        DescriptorCase{"UsersMayDelete", L"O:BAD:(A;OICI;FA;;;BA)(A;;SD;;;BU)", false},
        DescriptorCase{"UsersMayRewriteTheAccessList", L"O:BAD:(A;OICI;FA;;;BA)(A;;WD;;;BU)",
                       false},
        DescriptorCase{"InheritedOnlyByWhatIsMadeInIt", L"O:BAD:(A;OICI;FA;;;BA)(A;OICIIO;FA;;;AU)",
                       false},
        DescriptorCase{"EveryoneFullControl", L"O:BAD:(A;OICI;FA;;;WD)", false},
        DescriptorCase{"CreatorOwnerOnTheFolderItself", L"O:BAD:(A;OICI;FA;;;BA)(A;;FA;;;CO)",
                       false}),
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

}  // namespace
