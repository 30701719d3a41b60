// RegisterDocumentTypes under Wine: the entries under HKEY_CLASSES_ROOT as the
// shell reads them.
#include "shell/document_types.h"

#include <windows.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <shellapi.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "case_name.h"
#include "common.h"
#include "core/utf8.h"
#include "core/win32_handles.h"
#include "driver/registry.h"
#include "key_rights.h"
#include "registry_tree.h"
#include "shell/shell_error.h"

namespace {

using setup::shell::RegisterDocumentTypes;
using Tree = std::map<std::string, std::string>;

// Registered and DeleteAll both walk this list, so a key added to the registration must be added
// here too. Otherwise it is neither compared with the expected tree nor removed between tests.
constexpr const char* kTypeKeys[] = {".zmr", "zmr", ".fhr", "fhr"};

// All four trees the registration touches.
Tree Registered() {
  Tree all;
  for (const char* key : kTypeKeys) {
    // Each path starts with its own top key (".zmr\\@" against "zmr\\@"), so merging the four maps
    // cannot drop an entry. A key that does not exist must add nothing: RefusedWriteTest counts on
    // that for its untouched keys.
    const Tree tree = shell_test::ReadTree(HKEY_CLASSES_ROOT, key);
    all.insert(tree.begin(), tree.end());
  }
  return all;
}

// The tests write to the real registry of the prefix, which outlives the process. Cleaning before
// a test removes what an aborted run left behind, and cleaning after it keeps the entries away
// from other tests.
class DocumentTypesTest : public ::testing::Test {
 protected:
  void SetUp() override { DeleteAll(); }
  void TearDown() override { DeleteAll(); }
  static void DeleteAll() {
    for (const char* key : kTypeKeys) e2e::DeleteRegistryTree(HKEY_CLASSES_ROOT, key);
  }
};

// What the registry holds after a registration with this icon and command value.
Tree Expected(const std::string& icon, const std::string& command) {
  Tree tree;
  // Adds the 12 entries of one document type, 24 for the two. "(key)" stands for a key that exists
  // and "\\@" for its default value, so a key without a default value differs from a key with one.
  const auto type = [&](const std::string& extension, const std::string& name,
                        const std::string& description) {
    tree[extension] = "(key)";
    // The extension's default value names the second key, where the shell looks up the
    // description, the icon and the command: ".zmr" leads to "zmr".
    tree[extension + "\\@"] = "REG_SZ:" + name;
    tree[name] = "(key)";
    tree[name + "\\@"] = "REG_SZ:" + description;
    tree[name + "\\DefaultIcon"] = "(key)";
    tree[name + "\\DefaultIcon\\@"] = "REG_SZ:" + icon;
    tree[name + "\\Shell"] = "(key)";
    // The default value of Shell names the verb that a double-click runs, so it must match the
    // name of the subkey below it.
    tree[name + "\\Shell\\@"] = "REG_SZ:Default_Action";
    tree[name + "\\Shell\\Default_Action"] = "(key)";
    tree[name + "\\Shell\\Default_Action\\@"] = "REG_SZ:Ekle...";
    tree[name + "\\Shell\\Default_Action\\command"] = "(key)";
    tree[name + "\\Shell\\Default_Action\\command\\@"] = "REG_SZ:" + command;
  };
  type(".zmr", "zmr", "Zemrid-1 metin dosyası");
  type(".fhr", "fhr", "Zemrid-1 fihrist dosyası");
  return tree;
}

// ---------------------------------------------------------------------------
// Every value exact. The command quotes the program and the document.

struct InstallDirCase {
  const char* name;
  const char* install_dir;
  // Program path, a comma and the index of the icon inside that file.
  const char* icon;
  const char* command;
};

// GoogleTest finds PrintTo through the parameter's type, so it has to stay in the same namespace
// as the struct. Without it a failure would show the row as raw bytes.
void PrintTo(const InstallDirCase& row, std::ostream* out) { *out << row.name; }

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one from DocumentTypesTest.
class ExactValuesTest : public DocumentTypesTest,
                        public ::testing::WithParamInterface<InstallDirCase> {};

TEST_P(ExactValuesTest, AreWritten) {
  const InstallDirCase& row = GetParam();
  RegisterDocumentTypes(row.install_dir);
  // Whole maps are compared, so an unexpected extra key or value fails as well. The comparison is
  // case-sensitive: the icon has "zemrid1.exe" and the command "Zemrid1.Exe", and both spellings
  // are part of what is expected.
  EXPECT_EQ(Registered(), Expected(row.icon, row.command));
}

INSTANTIATE_TEST_SUITE_P(
    InstallDirs, ExactValuesTest,
    ::testing::Values(InstallDirCase{"program_files", "C:\\Program Files\\Zemrid1v2",
                                     "C:\\Program Files\\Zemrid1v2\\zemrid1.exe,0",
                                     "\"C:\\Program Files\\Zemrid1v2\\Zemrid1.Exe\" \"%1\""},
                      InstallDirCase{
                          "turkish_letters", "D:\\Programlar\\Kur'an Araştırma ĞÜŞİÖÇ",
                          "D:\\Programlar\\Kur'an Araştırma ĞÜŞİÖÇ\\zemrid1.exe,0",
                          "\"D:\\Programlar\\Kur'an Araştırma ĞÜŞİÖÇ\\Zemrid1.Exe\" \"%1\""},
                      // Paths are joined as they stand: a drive root gives two backslashes.
                      InstallDirCase{"drive_root", "E:\\", "E:\\\\zemrid1.exe,0",
                                     "\"E:\\\\Zemrid1.Exe\" \"%1\""}),
    testing_support::CaseName());

// Values already there are replaced; the shell's other entries under the keys stay.
TEST_F(DocumentTypesTest, ReplacesEarlierValues) {
  // Two of the three seeds are default values that the registration writes itself, one at the top
  // and one at the deepest key. The third, "Content Type", is a value it does not write.
  e2e::SetRegistryString(HKEY_CLASSES_ROOT, ".zmr", "", "txtfile");
  e2e::SetRegistryString(HKEY_CLASSES_ROOT, "fhr\\Shell\\Default_Action\\command", "",
                         "notepad.exe %1");
  e2e::SetRegistryString(HKEY_CLASSES_ROOT, ".zmr", "Content Type", "text/plain");
  RegisterDocumentTypes("C:\\Zemrid1v2");
  Tree expected = Expected("C:\\Zemrid1v2\\zemrid1.exe,0", "\"C:\\Zemrid1v2\\Zemrid1.Exe\" \"%1\"");
  // The usual 24 entries plus this one. A registration that deleted the key before writing it
  // would lose the value and fail here.
  expected[".zmr\\Content Type"] = "REG_SZ:text/plain";
  EXPECT_EQ(Registered(), expected);
}

TEST_F(DocumentTypesTest, RegisteringTwiceGivesTheSameEntriesAsOnce) {
  RegisterDocumentTypes("C:\\Program Files\\Zemrid1v2");
  const Tree once = Registered();
  RegisterDocumentTypes("C:\\Program Files\\Zemrid1v2");
  EXPECT_EQ(Registered(), once);
  // Two empty snapshots would also compare equal, so the number of entries is checked too. The
  // icon and command texts do not change that number.
  EXPECT_EQ(once.size(), Expected("", "").size());
}

// The shell puts the document's path for %1 and splits the command as the C
// runtime does: the program path and a document path, both with spaces, stay
// whole. (Unquoted, "C:\Program Files\..." could start C:\Program.exe, and the
// document would arrive as two arguments.)
TEST_F(DocumentTypesTest, CommandKeepsProgramAndDocumentWhole) {
  RegisterDocumentTypes("C:\\Program Files\\Zemrid1v2");
  for (const char* type : {"zmr", "fhr"}) {
    const std::string stored =
        e2e::ReadRegistryString(HKEY_CLASSES_ROOT,
                                std::string(type) + "\\Shell\\Default_Action\\command", "")
            .value_or("");
    std::string command = stored;
    const std::size_t placeholder = command.find("%1");
    // A missing registry value has become an empty string and ends here as well. The test must
    // stop at this point, because replace throws when its position is npos.
    ASSERT_NE(placeholder, std::string::npos) << stored;
    // Only the two characters of %1 are replaced and the quotes around them stay, so the command
    // ends in "C:\Belgeler ve Notlar\metin 1.zmr" inside quotes. The same document serves both
    // types, since only the splitting is tested.
    command.replace(placeholder, 2, "C:\\Belgeler ve Notlar\\metin 1.zmr");

    int count = 0;
    // CommandLineToArgvW returns the pointers and their strings in one block that is released with
    // a single LocalFree, so one owner is enough. The widened command is needed only during the
    // call.
    const core::TLocalMemory<wchar_t**> words(
        CommandLineToArgvW(core::Widen(command).c_str(), &count));
    ASSERT_NE(words.get(), nullptr);
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i) arguments.push_back(core::Narrow(words.get()[i]));
    EXPECT_THAT(arguments, ::testing::ElementsAre("C:\\Program Files\\Zemrid1v2\\Zemrid1.Exe",
                                                  "C:\\Belgeler ve Notlar\\metin 1.zmr"))
        << stored;
  }
}

// ---------------------------------------------------------------------------
// A write the registry refuses raises (with the key and the system's text) and
// leaves what was written before it. The test takes the right to write away
// from one key, as a user without rights would find it.

struct RefusedCase {
  const char* name;
  const char* refused_key;
  std::vector<const char*> written;    // keys whose default value is there
  std::vector<const char*> untouched;  // keys that do not even exist
};

void PrintTo(const RefusedCase& row, std::ostream* out) { *out << row.name; }

class RefusedWriteTest : public DocumentTypesTest,
                         public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedWriteTest, RaisesAndKeepsEarlierValues) {
  const RefusedCase& row = GetParam();
  {
    // The key must exist before its rights can be taken away. Creating "zmr\\Shell" also creates
    // "zmr", without a default value, which is why the checks below look for "\\@" and not just
    // for the key. The block closes the handle before the rights change.
    core::TUniqueKey key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, core::Widen(row.refused_key).c_str(), 0, nullptr,
                              0, KEY_WRITE, nullptr, key.receive(), nullptr),
              ERROR_SUCCESS);
  }
  std::string message;
  {
    // The denial is confined to this block, so it has ended before the registry is read back and
    // before TearDown deletes the keys.
    const shell_test::DeniedKeyWrites denied(HKEY_CLASSES_ROOT, row.refused_key);
    try {
      RegisterDocumentTypes("C:\\Program Files\\Zemrid1v2");
      ADD_FAILURE() << "no exception";
    } catch (const setup::shell::EShellError& error) {
      message = error.what();
    }
  }
  EXPECT_THAT(message, ::testing::HasSubstr(std::string("HKEY_CLASSES_ROOT\\") + row.refused_key));

  const Tree expected = Expected("C:\\Program Files\\Zemrid1v2\\zemrid1.exe,0",
                                 "\"C:\\Program Files\\Zemrid1v2\\Zemrid1.Exe\" \"%1\"");
  const Tree now = Registered();
  for (const char* key : row.written) {
    const std::string value = std::string(key) + "\\@";
    // The test has to stop on a missing value, because map::at below would throw.
    ASSERT_EQ(now.count(value), 1u) << value << " missing";
    EXPECT_EQ(now.at(value), expected.at(value)) << value;
  }
  // The refused key itself is there, created above, so only its missing default value shows that
  // the write did not happen.
  EXPECT_EQ(now.count(std::string(row.refused_key) + "\\@"), 0u);
  for (const char* key : row.untouched) EXPECT_EQ(now.count(key), 0u) << key;
}

// The rows stop the registration at four points and so fix its order: the extension, its type key,
// DefaultIcon, Shell, Default_Action, command, first for .zmr and then for .fhr. Changing the
// order of the writes means changing these lists.
INSTANTIATE_TEST_SUITE_P(
    Keys, RefusedWriteTest,
    ::testing::Values(
        RefusedCase{"first", ".zmr", {}, {"zmr", ".fhr", "fhr"}},
        RefusedCase{"text_shell",
                    "zmr\\Shell",
                    {".zmr", "zmr", "zmr\\DefaultIcon"},
                    {"zmr\\Shell\\Default_Action", ".fhr", "fhr"}},
        RefusedCase{"index_icon",
                    "fhr\\DefaultIcon",
                    {".zmr", "zmr", "zmr\\DefaultIcon", "zmr\\Shell", "zmr\\Shell\\Default_Action",
                     "zmr\\Shell\\Default_Action\\command", ".fhr", "fhr"},
                    {"fhr\\Shell"}},
        RefusedCase{"last",
                    "fhr\\Shell\\Default_Action\\command",
                    {".zmr", "zmr", "zmr\\DefaultIcon", "zmr\\Shell", "zmr\\Shell\\Default_Action",
                     "zmr\\Shell\\Default_Action\\command", ".fhr", "fhr", "fhr\\DefaultIcon",
                     "fhr\\Shell", "fhr\\Shell\\Default_Action"},
                    {}}),
    testing_support::CaseName());

}  // namespace
