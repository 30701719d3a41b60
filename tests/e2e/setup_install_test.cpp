// End-to-end tests of the installation on the real setup.exe: the demo
// distribution installed with a click on "Kur", then the files with their
// dates, the working folders, the shortcuts, the document types, the Flash
// notice and the read-me checked as the user and the shell see them. Also
// failed installations and a retry, unusual folders, and a large archive whose
// extraction is watched, clicked at and stopped.
#include <windows.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <shellapi.h>
#include <shlobj.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "backup/archive_scan.h"
#include "backup/backup.h"
#include "backup/cp1254.h"
#include "backup/dos_date.h"
#include "build_settings.h"
#include "case_name.h"
#include "core/utf8.h"
#include "core/win32_handles.h"
#include "drives.h"
#include "files.h"
#include "input.h"
#include "install/install_record.h"
#include "link_reader.h"
#include "pe_image.h"
#include "planted_dll.h"
#include "registry.h"
#include "release/manifest.h"
#include "setup_fixture.h"
#include "shell_open.h"

namespace e2e {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAreArray;

constexpr const char* kGroup = release::kProgramGroupName;
constexpr char kProgramDescription[] = "Zemrid-1 Kuran Araştırma Sistemi";
constexpr const auto& kWorkingFolders = release::kWorkingFolderNames;

// Where the installation keeps its uninstaller and record: a folder only
// administrators can change, in the machine's data folder.
std::string UninstallFolder() {
  return SpecialFolderPath(CSIDL_COMMON_APPDATA) + "\\" + release::kUninstallFolderName;
}

constexpr Rgb kWhite = RgbFromHex(0xFFFFFF);
constexpr Rgb kBarBorder = RgbFromHex(0x805600);
constexpr Rgb kBarEmpty = RgbFromHex(0xFFE7B9);
constexpr Rgb kBarFilled = RgbFromHex(0xE89C00);

std::string FlashPage() {
  return std::string("http://") + setup::kFlashHost +
         "/shockwave/download/triggerpages_mmcom/flash.html";
}

// The form of a path the file system resolves ("D:\\a" -> "D:\a").
std::string FullPath(const std::string& path) {
  if (path.empty()) return path;
  wchar_t full[MAX_PATH] = {};
  if (GetFullPathNameW(core::Widen(path).c_str(), MAX_PATH, full, nullptr) == 0) {
    ThrowLastError("GetFullPathNameW " + path);
  }
  return core::Narrow(full);
}

bool SamePath(const std::string& a, const std::string& b) {
  return CompareStringOrdinal(core::Widen(FullPath(a)).c_str(), -1,
                              core::Widen(FullPath(b)).c_str(), -1, TRUE) == CSTR_EQUAL;
}

std::string DateText(std::int32_t packed) {
  const std::optional<backup::TDateTimeFields> f = backup::UnpackDateTime(packed);
  if (!f) return "invalid date " + std::to_string(packed);
  char text[32];
  std::snprintf(text, sizeof(text), "%04d-%02d-%02d %02d:%02d:%02d", f->Year, f->Month, f->Day,
                f->Hour, f->Minute, f->Second);
  return text;
}

// ---------------------------------------------------------------------------
// What an archive holds, read with the archive library.

struct ArchivedFile {
  std::string name;  // the bare file name the engine writes (UTF-8)
  std::int32_t date = 0;
  std::int64_t size = 0;
};

// The files of an archive in their order, as restored into one folder: under
// their bare names (the stored folders are dropped), the file list left out.
std::vector<ArchivedFile> FilesOf(const std::string& archive) {
  std::vector<ArchivedFile> files;
  for (const backup::TArchiveEntry& entry : backup::ScanArchive(archive).Entries) {
    if (entry.IsFileList) continue;
    const std::size_t cut = entry.StoredName.find_last_of("\\/:");
    const std::string bare =
        cut == std::string::npos ? entry.StoredName : entry.StoredName.substr(cut + 1);
    files.push_back({backup::Cp1254ToUtf8(bare), entry.FileDate, entry.Size});
  }
  return files;
}

// The files below a folder by relative path.
std::map<std::string, TreeEntry> FilesIn(const std::string& folder) {
  std::map<std::string, TreeEntry> files;
  for (const TreeEntry& entry : ListTree(folder)) {
    if (!entry.folder) files[entry.path] = entry;
  }
  return files;
}

// A TBackupUi for making archives in the test: nothing to show, nothing to ask.
class QuietUi : public backup::TBackupUi {
 public:
  void ProcessMessages() override {}
  void ShowError(const std::string&) override {}
  // OK to each request (the volumes read here are in place), but not
  // forever: a missing volume ends the read instead of hanging the test.
  bool AskVolume(const std::string&) override { return ++volume_requests_ <= 64; }

 private:
  int volume_requests_ = 0;
};

// Every file of the archive lies in `folder` with its archived size, date and
// content (of two entries of one name, the later one). The content to expect
// is what the archive library restores on its own.
void ExpectArchiveExtracted(const std::string& archive, const std::string& folder) {
  const std::string reference = "C:\\e2e-expected";
  CreateFolders(reference);
  DeleteFilesIn(reference, "*");
  QuietUi ui;
  backup::TBackupFile reader(ui);
  ASSERT_TRUE(reader.Restore(archive, reference)) << "the archive library cannot read " << archive;
  std::map<std::string, ArchivedFile> expected;
  for (const ArchivedFile& file : FilesOf(archive)) expected[file.name] = file;
  ASSERT_FALSE(expected.empty()) << archive << " holds no file";
  const std::map<std::string, TreeEntry> installed = FilesIn(folder);
  for (const auto& [name, file] : expected) {
    const auto found = installed.find(name);
    if (found == installed.end()) {
      ADD_FAILURE() << name << " of " << archive << " is missing from " << folder;
      continue;
    }
    EXPECT_EQ(found->second.size, file.size) << name;
    EXPECT_EQ(DateText(found->second.packed_date), DateText(file.date)) << name;
    EXPECT_TRUE(ReadFileBytes(folder + "\\" + name) == ReadFileBytes(reference + "\\" + name))
        << name << ": not the archived content";
  }
  DeleteFilesIn(reference, "*");
}

// The names directly in a folder.
std::vector<std::string> TopLevelNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const TreeEntry& entry : ListTree(folder)) {
    if (entry.path.find('\\') == std::string::npos) names.push_back(entry.path);
  }
  return names;
}

// ---------------------------------------------------------------------------
// Shortcuts and document types.

struct ExpectedLink {
  std::string file;    // the .lnk file
  std::string target;  // a file path, or the URL when `url`
  bool url;
  std::string working_folder;
  std::string description;
};

std::string GroupFolder() { return SpecialFolderPath(CSIDL_PROGRAMS) + "\\" + kGroup; }

// The six shortcuts of an installation into `install_dir` (as the folder label
// showed it). The working folders are stored as the file system resolves
// them: at a drive root without the doubled backslash of the label.
std::vector<ExpectedLink> ExpectedLinks(const std::string& install_dir) {
  const std::string program = install_dir + "\\Zemrid1.exe";
  const std::string folder = FullPath(install_dir);
  const std::string group = GroupFolder() + "\\";
  return {
      {SpecialFolderPath(CSIDL_STARTMENU) + "\\Zemrid-1 v2.0.lnk", program, false, folder + "\\",
       kProgramDescription},
      {std::string(kDesktopFolder) + "\\Zemrid-1.lnk", program, false, folder + "\\",
       kProgramDescription},
      {group + kProgramDescription + ".lnk", program, false, folder, kProgramDescription},
      {group + "Zemrid-1 Dokümantasyon.lnk", install_dir + "\\okubeni.rtf", false, folder,
       "Zemrid-1 Dokümantasyon"},
      {group + "Zemrid-1 Yardım.lnk", install_dir + "\\zemrid1.chm", false, folder,
       "Zemrid-1 Yardım"},
      {group + "Zemrid-1 Web Sitesi.lnk", std::string("http://") + setup::kWebHost, true, folder,
       "Zemrid-1 Web Sitesi"},
  };
}

void ExpectShortcuts(const std::string& install_dir) {
  const core::TComApartment com;
  for (const ExpectedLink& expected : ExpectedLinks(install_dir)) {
    SCOPED_TRACE(expected.file);
    if (!FileExists(expected.file)) {
      ADD_FAILURE() << "no shortcut";
      continue;
    }
    const LinkContents link = ReadLink(expected.file);
    if (expected.url) {
      EXPECT_EQ(link.item_name, expected.target);
    } else {
      EXPECT_TRUE(SamePath(link.path, expected.target))
          << "target " << link.path << ", expected " << expected.target;
    }
    EXPECT_EQ(link.working_folder, expected.working_folder);
    EXPECT_EQ(link.description, expected.description);
    EXPECT_EQ(link.arguments, "");
  }
}

void ExpectNoShortcuts(const std::string& install_dir) {
  for (const ExpectedLink& expected : ExpectedLinks(install_dir)) {
    EXPECT_FALSE(FileExists(expected.file)) << expected.file;
  }
  EXPECT_FALSE(FolderExists(GroupFolder()));
}

// The twelve default values under HKEY_CLASSES_ROOT, as key -> value.
std::map<std::string, std::string> ExpectedDocumentTypes(const std::string& install_dir) {
  std::map<std::string, std::string> values;
  for (const auto& [type, name] :
       {std::pair<std::string, std::string>{"zmr", "Zemrid-1 metin dosyası"},
        {"fhr", "Zemrid-1 fihrist dosyası"}}) {
    values["." + type] = type;
    values[type] = name;
    values[type + "\\DefaultIcon"] = install_dir + "\\zemrid1.exe,0";
    values[type + "\\Shell"] = "Default_Action";
    values[type + "\\Shell\\Default_Action"] = "Ekle...";
    values[type + "\\Shell\\Default_Action\\command"] =
        "\"" + install_dir + "\\Zemrid1.Exe\" \"%1\"";
  }
  return values;
}

void ExpectDocumentTypes(const std::string& install_dir) {
  for (const auto& [key, value] : ExpectedDocumentTypes(install_dir)) {
    EXPECT_EQ(ReadRegistryString(HKEY_CLASSES_ROOT, key, ""), std::optional<std::string>(value))
        << "HKCR\\" << key;
  }
}

void ExpectNoDocumentTypes() {
  for (const char* key : {".zmr", ".fhr", "zmr", "fhr"}) {
    EXPECT_EQ(ReadRegistryString(HKEY_CLASSES_ROOT, key, ""), std::nullopt) << "HKCR\\" << key;
  }
}

// ---------------------------------------------------------------------------
// The progress bar as a picture.

struct BarLook {
  bool drawn = false;     // border and inside in the bar's colours
  double filled = 0;      // the filled share of the inside, 0..1
  std::string complaint;  // what is wrong when not drawn
};

// Reads the bar from the window's client area: a border all round, and along
// the middle row a filled part from the left, then the empty part.
BarLook ReadBar(const Image& client, RECT bar) {
  BarLook look;
  for (int x = bar.left; x < bar.right; ++x) {
    for (int y : {static_cast<int>(bar.top), static_cast<int>(bar.bottom - 1)}) {
      if (client.At(x, y) != kBarBorder) {
        look.complaint = "border at " + std::to_string(x) + "," + std::to_string(y) + " is " +
                         ToHex(client.At(x, y));
        return look;
      }
    }
  }
  const int y = (bar.top + bar.bottom) / 2;
  int left = bar.left;
  int right = bar.right;
  while (left < right && client.At(left, y) == kBarBorder) ++left;
  while (right > left && client.At(right - 1, y) == kBarBorder) --right;
  int x = left;
  while (x < right && client.At(x, y) == kBarFilled) ++x;
  const int filled_end = x;
  while (x < right && client.At(x, y) == kBarEmpty) ++x;
  if (x != right || right - left < 10) {
    look.complaint = "inside at " + std::to_string(x) + "," + std::to_string(y) + " is " +
                     ToHex(client.At(x, y));
    return look;
  }
  look.drawn = true;
  look.filled = static_cast<double>(filled_end - left) / (right - left);
  return look;
}

// ---------------------------------------------------------------------------

// A date no file made during the test has.
constexpr backup::TDateTimeFields kSourceDate{2004, 5, 6, 7, 8, 10};

void SetFileDate(const std::string& path, const backup::TDateTimeFields& date) {
  const std::int32_t packed = backup::PackDateTime(date);
  FILETIME local{}, utc{};
  if (!DosDateTimeToFileTime(static_cast<WORD>(packed >> 16), static_cast<WORD>(packed), &local) ||
      !LocalFileTimeToFileTime(&local, &utc)) {
    ThrowLastError("date for " + path);
  }
  const core::TUniqueHandle file(CreateFileW(core::Widen(path).c_str(), FILE_WRITE_ATTRIBUTES, 0,
                                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                             nullptr));
  if (!file || !SetFileTime(file.get(), nullptr, nullptr, &utc)) ThrowLastError("date " + path);
}

// Packs files that exist (path -> stored name) into `archive` with the archive
// library, as a publisher does.
void PackFiles(const std::string& archive, const std::vector<backup::TBackupItem>& items,
               backup::TCompressionLevel level, std::int32_t volume_size = 0) {
  QuietUi ui;
  backup::TBackupFile writer(ui);
  writer.SetBackupTitle("Zemrid-1 deneme");
  writer.SetCompressionLevel(level);
  writer.SetMaxSize(volume_size);
  if (!writer.Backup(items, archive)) throw DriverError("packing " + archive + " was cancelled");
}

// Packs `contents` (file name -> bytes) from a source folder into `archive`.
void PackArchive(const std::string& archive, const std::string& source_folder,
                 const std::vector<std::pair<std::string, std::string>>& contents,
                 backup::TCompressionLevel level, std::int32_t volume_size = 0) {
  CreateFolders(source_folder);
  std::vector<backup::TBackupItem> items;
  for (const auto& [name, bytes] : contents) {
    const std::string path = source_folder + "\\" + name;
    WriteFileBytes(path, bytes);
    SetFileDate(path, kSourceDate);
    items.push_back({path, "C:\\kaynak\\" + name});
  }
  PackFiles(archive, items, level, volume_size);
}

std::string RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937_64 random(seed);
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; i += 8) {
    const std::uint64_t value = random();
    for (std::size_t k = 0; k < 8 && i + k < size; ++k) {
      bytes[i + k] = static_cast<char>(value >> (8 * k));
    }
  }
  return bytes;
}

// Large enough that extracting takes a while (stored blocks go at the speed
// of the disk). Random content, stored without trying to compress it.
constexpr int kLargeFiles = 8;
constexpr std::size_t kLargeFileSize = 48 << 20;

void WriteLargeArchive(const std::string& archive) {
  std::vector<std::pair<std::string, std::string>> contents;
  for (int i = 0; i < kLargeFiles; ++i) {
    contents.emplace_back("büyük veri " + std::to_string(i) + ".bin",
                          RandomBytes(kLargeFileSize, static_cast<unsigned>(i + 1)));
  }
  PackArchive(archive, "C:\\büyük kaynak", contents, backup::clNone);
  DeleteFilesIn("C:\\büyük kaynak", "*");
}

// Makes `path` a file of `size` zero bytes by setting its end: nothing is
// written, so it costs no time and, where the disk allows sparse files, no space.
void WriteZeros(const std::string& path, std::int64_t size) {
  const core::TUniqueHandle file(CreateFileW(core::Widen(path).c_str(), GENERIC_WRITE, 0, nullptr,
                                             CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  LARGE_INTEGER end{};
  end.QuadPart = size;
  if (!file || !SetFilePointerEx(file.get(), end, nullptr, FILE_BEGIN) ||
      !SetEndOfFile(file.get())) {
    ThrowLastError("zeros " + path);
  }
}

// For the stop: two small files, a file of zeros whose extraction outlasts by
// far the time setup.exe lets pass between two looks at its window, and one
// more small file. Zeros pack some 170:1 (16 KB blocks at the fastest level),
// so the archive stays a few MB.
constexpr std::size_t kZerosAt = 2;
constexpr std::int64_t kZerosSize = std::int64_t{512} << 20;

void WriteStopArchive(const std::string& archive) {
  const std::string source = "C:\\durdurma kaynak";
  CreateFolders(source);
  std::vector<backup::TBackupItem> items;
  for (std::size_t i = 0; i < 4; ++i) {
    const std::string name = "dosya " + std::to_string(i) + ".bin";
    const std::string path = source + "\\" + name;
    if (i == kZerosAt) {
      WriteZeros(path, kZerosSize);
    } else {
      WriteFileBytes(path, RandomBytes(100000, static_cast<unsigned>(i + 1)));
    }
    SetFileDate(path, kSourceDate);
    items.push_back({path, "C:\\kaynak\\" + name});
  }
  PackFiles(archive, items, backup::clFastest);
  DeleteFilesIn(source, "*");
}

// A small archive of text that compresses, so its blocks are zlib streams.
std::string SmallArchiveBytes() {
  std::string text;
  for (int i = 0; i < 600; ++i)
    text += "Bismillahirrahmanirrahim. Satır " + std::to_string(i) + "\r\n";
  PackArchive("C:\\küçük.arc", "C:\\küçük kaynak", {{"Zemrid1.exe", text}, {"okubeni.rtf", text}},
              backup::clDefault);
  return ReadFileBytes("C:\\küçük.arc");
}

std::int32_t Int32At(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int k = 3; k >= 0; --k) value = (value << 8) | static_cast<unsigned char>(bytes.at(at + k));
  return static_cast<std::int32_t>(value);
}

// Where the first block of the first file begins: its BlockLength.
std::size_t FirstBlockAt(const std::string& archive) {
  std::size_t at = 4 + static_cast<std::size_t>(Int32At(archive, 0)) + 8;  // title, sizes
  at += 4 + static_cast<std::size_t>(Int32At(archive, at));                // name
  return at + 4 + 4;                                                       // date, signature
}

// setup.0 variants that the engine cannot extract.
void WriteBadBlock(const std::string& path) {
  std::string archive = SmallArchiveBytes();
  const std::size_t block = FirstBlockAt(archive);
  if (Int32At(archive, block) <= 0) throw DriverError("the first block is not compressed");
  archive[block + 4] ^= 0x01;  // the zlib header's method: 8 becomes 9, which no inflater knows
  WriteFileBytes(path, archive);
}

void WriteEndingInsideAFile(const std::string& path) {
  const std::string archive = SmallArchiveBytes();
  const std::size_t block = FirstBlockAt(archive);
  WriteFileBytes(path, archive.substr(0, block + 4 + Int32At(archive, block) / 2));
}

void WriteUnreadableHeader(const std::string& path) {
  WriteFileBytes(path, std::string(2, '\x05'));
}

// ---------------------------------------------------------------------------

class InstallTest : public SetupTest {
 protected:
  // Registers the recorder for the pages and the read-me, starts setup.exe on
  // the distribution made before and waits for its window; returns InstallDir
  // as the folder label shows it.
  std::string StartReady() {
    RecordWebOpens();
    RecordDocumentOpens(".rtf");
    StartSetup();
    WaitForStartUp();
    return TextAt(kFolderLabel);
  }

  // Presses "Kur"; checks the Flash notice that ends a successful installation
  // and the finished state behind it, answers the notice and sees the download
  // page opened.
  void InstallAndAnswerFlashNotice() {
    Click(Button(kInstallButton).handle);
    const MessageBoxInfo box = WaitForMessageBox();
    EXPECT_EQ(box.caption, kMessageCaption);
    EXPECT_EQ(box.text, kFlashNotice);
    EXPECT_THAT(box.buttons, ElementsAre("OK"));
    EXPECT_FALSE(box.icon);
    ExpectFinishedState();
    Screenshot("flash-notice", box.handle);
    EXPECT_THAT(OpenedSoFar(), IsEmpty()) << "the page opens once the notice is closed";
    PressMessageBoxButton(box, "OK");
    EXPECT_THAT(WaitForOpened(1, kStepTimeout), ElementsAre(FlashPage()));
  }

  void ExpectFinishedState() const {
    EXPECT_EQ(TextAt(kFolderLabel), kFinishedText);
    const std::optional<WindowInfo> done = TryFindChild(Window(), {kButtonClass, kFinishedButton});
    ASSERT_TRUE(done.has_value()) << "no button " << kFinishedButton;
    EXPECT_TRUE(done->visible && done->enabled);
    EXPECT_FALSE(Button(kExitButton).enabled);
    EXPECT_FALSE(Button(kFolderButton).visible);
  }

  void ExpectReadyState(const std::string& install_dir) const {
    EXPECT_EQ(TextAt(kFolderLabel), install_dir);
    const WindowInfo install = Button(kInstallButton);
    EXPECT_TRUE(install.visible && install.enabled);
    EXPECT_TRUE(Button(kExitButton).enabled);
    EXPECT_TRUE(Button(kFolderButton).visible);
  }

  // The bar's area of a screenshot of the window holds only the background.
  void ExpectNoBar(const Image& shot) const {
    const Image client = ClientPart(shot, Window());
    const RECT bar = Scaled(kProgressBar);
    EXPECT_EQ(client.Count(bar, kWhite), (bar.right - bar.left) * (bar.bottom - bar.top))
        << "the progress bar's area is not plain white";
  }

  // Everything a successful installation into `install_dir` (as the label
  // showed it) leaves behind.
  void ExpectInstalled(const std::string& install_dir) {
    const std::string folder = FullPath(install_dir);
    ExpectArchiveExtracted(DemoDistributionFolder() + "\\setup.0", folder);
    ExpectArchiveExtracted(DemoDistributionFolder() + "\\setup.1", folder + "\\_zemriddata");
    std::vector<std::string> top;
    for (const ArchivedFile& file : FilesOf(DemoDistributionFolder() + "\\setup.0")) {
      top.push_back(file.name);
    }
    for (const char* working : kWorkingFolders) top.push_back(working);
    EXPECT_THAT(TopLevelNames(folder), UnorderedElementsAreArray(top));
    for (const char* working : {"_calisma", "_kullanicidata"}) {
      EXPECT_THAT(TopLevelNames(folder + "\\" + working), IsEmpty()) << working;
    }
    ExpectShortcuts(install_dir);
    ExpectDocumentTypes(install_dir);
  }

  // "TAMAM" opens the read-me of this installation and ends the program.
  void PressDone(const std::string& install_dir) {
    const std::size_t before = OpenedSoFar().size();
    Click(Button(kFinishedButton).handle);
    EXPECT_EQ(WaitForExit(), std::optional<DWORD>(0));
    const std::vector<std::string> opened = WaitForOpened(before + 1, kStepTimeout);
    ASSERT_EQ(opened.size(), before + 1) << ::testing::PrintToString(opened);
    EXPECT_TRUE(SamePath(opened.back(), install_dir + "\\okubeni.rtf")) << opened.back();
  }
};

// ---------------------------------------------------------------------------
// The whole installation of the demo distribution into the default folder.

TEST_F(InstallTest, InstallsEverythingThenTamamOpensTheReadMe) {
  MakeDemoDistribution();
  const std::string install_dir = StartReady();
  ASSERT_EQ(install_dir, ProgramFilesDir() + kAppFolder);
  ExpectNoBar(Screenshot("ready"));

  InstallAndAnswerFlashNotice();
  const Image finished = Screenshot("finished");
  ExpectFinishedState();
  ExpectNoBar(finished);
  ExpectInstalled(install_dir);
  EXPECT_FALSE(FindMessageBox(SetupProcess().Id()).has_value());
  EXPECT_THAT(OpenedSoFar(), ElementsAre(FlashPage())) << "nothing else was opened";

  PressDone(install_dir);
}

// After the Flash notice the focus is back on the install button, now "TAMAM":
// Return presses it, as it would in a dialog.
TEST_F(InstallTest, ReturnPressesTamamAfterTheFlashNotice) {
  MakeDemoDistribution();
  const std::string install_dir = StartReady();
  InstallAndAnswerFlashNotice();
  Settle(Window());
  EXPECT_EQ(KeyboardFocus(Window()), Button(kFinishedButton).handle);
  PressKey(VK_RETURN);
  EXPECT_EQ(WaitForExit(), std::optional<DWORD>(0));
  const std::vector<std::string> opened = WaitForOpened(2, kStepTimeout);
  ASSERT_EQ(opened.size(), 2u) << ::testing::PrintToString(opened);
  EXPECT_TRUE(SamePath(opened[1], install_dir + "\\okubeni.rtf")) << opened[1];
}

// ---------------------------------------------------------------------------
// The Flash Player control as the installed 32-bit program would find it: a
// 32-bit server in the 32-bit registry view is usable, a 64-bit one is not.

struct FlashCase {
  const char* name;
  const char* classes_key;  // where the class is registered, below HKLM
  WORD machine;             // of the server's file
  bool notice;
};

void PrintTo(const FlashCase& row, std::ostream* out) { *out << row.name; }

class FlashRegisteredTest : public InstallTest, public ::testing::WithParamInterface<FlashCase> {};

TEST_P(FlashRegisteredTest, NoticeOnlyWhenThe32BitProgramCannotCreateTheControl) {
  const FlashCase& row = GetParam();
  const std::string server = "C:\\Flash Deneme\\Flash32_32_0_0_465.ocx";
  CreateFolders("C:\\Flash Deneme");
  WritePeImage(server, row.machine, true);
  SetRegistryString(HKEY_LOCAL_MACHINE,
                    std::string(row.classes_key) +
                        "\\CLSID\\{D27CDB6E-AE6D-11CF-96B8-444553540000}\\InprocServer32",
                    "", server);
  MakeDemoDistribution();
  const std::string install_dir = StartReady();

  if (row.notice) {
    InstallAndAnswerFlashNotice();
  } else {
    Click(Button(kInstallButton).handle);
    EXPECT_EQ(WaitForText(kFolderLabel, kFinishedText), kFinishedText);
    ExpectFinishedState();
    Screenshot("finished-with-flash");
    EXPECT_FALSE(FindMessageBox(SetupProcess().Id()).has_value());
    EXPECT_THAT(OpenedSoFar(), IsEmpty()) << "no download page";
  }
  ExpectInstalled(install_dir);
  PressDone(install_dir);
}

INSTANTIATE_TEST_SUITE_P(Registrations, FlashRegisteredTest,
                         ::testing::Values(FlashCase{"server32_in_view32",
                                                     "Software\\Classes\\Wow6432Node",
                                                     IMAGE_FILE_MACHINE_I386, false},
                                           FlashCase{"server64_only", "Software\\Classes",
                                                     IMAGE_FILE_MACHINE_AMD64, true}),
                         testing_support::CaseName());

// ---------------------------------------------------------------------------
// Unusual installation folders: spaces and Turkish letters; a drive root
// chosen in the folder dialog, where the label shows two backslashes.

struct FolderCase {
  const char* name;
  const char* base;   // the base folder
  char drive;         // a drive root to map first, or 0
  bool choose;        // chosen in the folder dialog, else from ProgramFilesDir
  const char* label;  // InstallDir as the label shows it
};

void PrintTo(const FolderCase& row, std::ostream* out) { *out << row.name; }

class InstallFolderTest : public InstallTest, public ::testing::WithParamInterface<FolderCase> {};

TEST_P(InstallFolderTest, InstallsThere) {
  const FolderCase& row = GetParam();
  MakeDemoDistribution();
  if (row.drive != 0) MakeDriveRoot(row.drive);
  if (!row.choose) {
    CreateFolders(row.base);
    SetProgramFilesDir(row.base);
  }
  StartReady();
  if (row.choose) {
    Click(Button(kFolderButton).handle);
    FolderDialog dialog = WaitForFolderDialog();
    dialog.Choose(row.base);
    dialog.PressOk();
  }
  ASSERT_EQ(WaitForText(kFolderLabel, row.label), row.label);
  Screenshot("ready");

  InstallAndAnswerFlashNotice();
  ExpectInstalled(row.label);
  PressDone(row.label);
}

INSTANTIATE_TEST_SUITE_P(
    Folders, InstallFolderTest,
    ::testing::Values(FolderCase{"spaces_and_turkish_letters", "C:\\Program Dosyaları\\Ğüş İçöı", 0,
                                 false, "C:\\Program Dosyaları\\Ğüş İçöı\\Zemrid1v2"},
                      FolderCase{"drive_root", "D:\\", 'D', true, "D:\\\\Zemrid1v2"}),
    testing_support::CaseName());

// ---------------------------------------------------------------------------
// A document of each registered type, in a folder with spaces and Turkish
// letters, opened through the shell: the installed program starts with the
// whole path as one argument.

// Sets an environment variable of this process (inherited by what it starts)
// for the scope.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const std::string& name, const std::string& value) : name_(core::Widen(name)) {
    SetEnvironmentVariableW(name_.c_str(), core::Widen(value).c_str());
  }
  ~ScopedEnvironment() { SetEnvironmentVariableW(name_.c_str(), nullptr); }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  std::wstring name_;
};

struct DocumentCase {
  const char* name;
  const char* path;
  char drive;  // installed at the root of this drive (mapped first), or 0 for the default
};

void PrintTo(const DocumentCase& row, std::ostream* out) { *out << row.name; }

class OpenDocumentTest : public InstallTest, public ::testing::WithParamInterface<DocumentCase> {};

TEST_P(OpenDocumentTest, StartsTheInstalledProgramWithThePath) {
  const std::string document = GetParam().path;
  MakeDemoDistribution();
  if (const char drive = GetParam().drive; drive != 0) {
    MakeDriveRoot(drive);
    SetProgramFilesDir(std::string(1, drive) + ":\\");
  }
  const std::string install_dir = StartReady();
  InstallAndAnswerFlashNotice();

  CreateFolders(document.substr(0, document.rfind('\\')));
  WriteFileBytes(document, Cp1254("Elhamdülillahi rabbil alemin\r\n"));
  const std::string log = FullPath(install_dir) + "\\Zemrid1.log";
  const ScopedEnvironment command_log("ZEMRID1_COMMAND_LOG", "1");
  Process program = OpenThroughShell(document);

  std::string line;
  WaitUntil(
      [&] {
        line = FileExists(log) ? ReadFileBytes(log) : "";
        return line.find("\r\n") != std::string::npos;
      },
      kStepTimeout);
  ASSERT_NE(line.find("\r\n"), std::string::npos) << "the program logged no command line";
  line.erase(line.find("\r\n"));
  int count = 0;
  const core::TLocalMemory<wchar_t**> arguments(
      CommandLineToArgvW(core::Widen(line).c_str(), &count));
  ASSERT_NE(arguments.get(), nullptr);
  ASSERT_EQ(count, 2) << line;
  EXPECT_TRUE(SamePath(core::Narrow(arguments.get()[0]), install_dir + "\\Zemrid1.exe")) << line;
  EXPECT_EQ(core::Narrow(arguments.get()[1]), document) << line;

  const HWND window = WaitForTopLevelWindow(program.Id(), {"", "Zemrid-1"}, kStepTimeout);
  PostMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_TRUE(program.WaitForExit(kStepTimeout).has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Types, OpenDocumentTest,
    ::testing::Values(DocumentCase{"text_file", "C:\\Belgelerim Ğüş\\Fatiha Suresi ı.zmr", 0},
                      DocumentCase{"index_file", "C:\\Fihrist Çalışması\\Kök Sözlük İ.fhr", 0},
                      // The command holds the label's doubled backslash after the drive.
                      DocumentCase{"installed_at_a_drive_root", "C:\\Belgeler\\Kevser Suresi.zmr",
                                   'D'}),
    testing_support::CaseName());

// ---------------------------------------------------------------------------
// Failed installations: an archive missing or damaged. The engine's own
// "Error" box for what it reports itself, then the installation message; the
// window is ready again; what was made before the failure stays.

enum class Left {
  kEmptyFolder,   // InstallDir made, nothing in it but what removes it again
  kSomeFiles,     // a part of setup.0 (not checked further)
  kProgramFiles,  // all of setup.0 and the working folders
};

struct FailureCase {
  const char* name;
  std::vector<std::string> demo_files;
  void (*write_setup0)(const std::string& path);  // a damaged setup.0, or nullptr
  const char* engine_error;                       // text of the engine's box, or nullptr
  Left left;
};

void PrintTo(const FailureCase& row, std::ostream* out) { *out << row.name; }

class FailedInstallTest : public InstallTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FailedInstallTest, ReportsAndIsReadyAgain) {
  const FailureCase& row = GetParam();
  MakeDemoDistribution("C:\\dist", row.demo_files);
  if (row.write_setup0 != nullptr) row.write_setup0(InDistribution("setup.0"));
  const std::string install_dir = StartReady();
  Click(Button(kInstallButton).handle);

  MessageBoxInfo box = WaitForMessageBox();
  if (row.engine_error != nullptr) {
    EXPECT_EQ(box.caption, "Error");
    EXPECT_EQ(box.text, row.engine_error);
    EXPECT_THAT(box.buttons, ElementsAre("OK"));
    EXPECT_TRUE(box.icon);
    Screenshot("engine-error", box.handle);
    PressMessageBoxButton(box, "OK");
    box = WaitForMessageBox();
  }
  EXPECT_EQ(box.caption, kMessageCaption);
  EXPECT_EQ(box.text, kInstallFailedText);
  EXPECT_THAT(box.buttons, ElementsAre("OK"));
  EXPECT_FALSE(box.icon);
  Screenshot("failure", box.handle);
  PressMessageBoxButton(box, "OK");
  ASSERT_TRUE(WaitForWindowGone(box.handle, kStepTimeout));

  ExpectReadyState(install_dir);
  ExpectNoBar(Screenshot("ready-again"));
  EXPECT_FALSE(FindMessageBox(SetupProcess().Id()).has_value());
  ExpectNoShortcuts(install_dir);
  ExpectNoDocumentTypes();
  EXPECT_THAT(OpenedSoFar(), IsEmpty());
  switch (row.left) {
    case Left::kEmptyFolder:
      EXPECT_THAT(TopLevelNames(install_dir), IsEmpty());
      break;
    case Left::kSomeFiles:
      EXPECT_FALSE(FolderExists(install_dir + "\\_zemriddata"));
      break;
    case Left::kProgramFiles:
      ExpectArchiveExtracted(InDistribution("setup.0"), install_dir);
      for (const char* working : kWorkingFolders) {
        EXPECT_TRUE(FolderExists(install_dir + "\\" + working)) << working;
      }
      break;
  }
  Click(Button(kExitButton).handle);
  EXPECT_EQ(WaitForExit(), std::optional<DWORD>(0));
}

INSTANTIATE_TEST_SUITE_P(
    Archives, FailedInstallTest,
    ::testing::Values(
        FailureCase{
            "setup0_missing", {"setup.txt", "setup.1"}, nullptr, nullptr, Left::kEmptyFolder},
        FailureCase{
            "setup1_missing", {"setup.txt", "setup.0"}, nullptr, nullptr, Left::kProgramFiles},
        FailureCase{"setup0_block_not_inflatable",
                    {"setup.txt", "setup.1"},
                    WriteBadBlock,
                    "Compression error",
                    Left::kSomeFiles},
        FailureCase{"setup0_ends_inside_a_file",
                    {"setup.txt", "setup.1"},
                    WriteEndingInsideAFile,
                    "Cannot read file",
                    Left::kSomeFiles},
        FailureCase{"setup0_header_unreadable",
                    {"setup.txt", "setup.1"},
                    WriteUnreadableHeader,
                    nullptr,
                    Left::kEmptyFolder}),
    testing_support::CaseName());

// After a failure (setup.1 not beside setup.exe), the user puts setup.1 there,
// picks another folder and presses "Kur" again: that folder gets the whole
// installation; what the first attempt left stays.
TEST_F(InstallTest, RetryAfterAFailureInstallsIntoTheNewFolder) {
  MakeDemoDistribution("C:\\dist", {"setup.txt", "setup.0"});
  CreateFolders("C:\\Birinci");
  SetProgramFilesDir("C:\\Birinci");
  const std::string first = StartReady();
  Click(Button(kInstallButton).handle);
  const MessageBoxInfo box = WaitForMessageBox();
  EXPECT_EQ(box.text, kInstallFailedText);
  PressMessageBoxButton(box, "OK");
  ASSERT_TRUE(WaitForWindowGone(box.handle, kStepTimeout));
  ExpectReadyState(first);

  CopyFromDemo("setup.1");
  CreateFolders("C:\\İkinci Deneme");
  Click(Button(kFolderButton).handle);
  FolderDialog dialog = WaitForFolderDialog();
  dialog.Choose("C:\\İkinci Deneme");
  dialog.PressOk();
  const std::string second = "C:\\İkinci Deneme\\Zemrid1v2";
  ASSERT_EQ(WaitForText(kFolderLabel, second), second);

  InstallAndAnswerFlashNotice();
  ExpectInstalled(second);
  ExpectArchiveExtracted(InDistribution("setup.0"), first);
  EXPECT_THAT(TopLevelNames(first + "\\_zemriddata"), IsEmpty());
  PressDone(second);
}

// ---------------------------------------------------------------------------
// setup.1 in several volumes: the engine asks for each next volume in its own
// "Information" box, also when the volume is already there; OK without the
// volume asks again, Cancel ends the installation with its message.

class VolumeTest : public InstallTest {
 protected:
  // setup.1 packed in volumes (setup.002, ...), the volumes after the first
  // moved out of the distribution. Returns where each went, in order.
  std::vector<std::string> WriteDataArchiveInVolumes() {
    MakeDemoDistribution("C:\\dist", {"setup.txt", "setup.0"});
    std::vector<std::pair<std::string, std::string>> contents;
    for (unsigned i = 1; i <= 3; ++i) {
      contents.emplace_back("cilt " + std::to_string(i) + ".zmr", RandomBytes(40000, i));
    }
    PackArchive(InDistribution("setup.1"), "C:\\cilt kaynak", contents, backup::clNone, 48 * 1024);
    CreateFolders("C:\\ciltler");
    std::vector<std::string> moved;
    for (int number = 2; FileExists(VolumePath(number)); ++number) {
      moved.push_back("C:\\ciltler\\" + VolumeName(number));
      if (!MoveFileW(core::Widen(VolumePath(number)).c_str(), core::Widen(moved.back()).c_str())) {
        ThrowLastError("MoveFileW " + VolumePath(number));
      }
    }
    return moved;
  }

  static std::string VolumeName(int number) {
    char name[16];
    std::snprintf(name, sizeof(name), "setup.%03d", number);
    return name;
  }
  std::string VolumePath(int number) const { return InDistribution(VolumeName(number)); }

  // Waits for the engine's request for volume `number` and checks the box.
  MessageBoxInfo WaitForVolumeRequest(int number) {
    const MessageBoxInfo box = WaitForMessageBox();
    char text[64];
    std::snprintf(text, sizeof(text), "Please insert disk %d and click OK to continue.", number);
    EXPECT_EQ(box.caption, "Information");
    EXPECT_EQ(box.text, text);
    EXPECT_THAT(box.buttons, ElementsAre("OK", "Cancel"));
    EXPECT_TRUE(box.icon);
    return box;
  }

  void Answer(const MessageBoxInfo& box, const std::string& button) {
    PressMessageBoxButton(box, button);
    ASSERT_TRUE(WaitForWindowGone(box.handle, kStepTimeout));
  }
};

TEST_F(VolumeTest, AsksForEachVolumeAndGoesOnWhenItIsThere) {
  const std::vector<std::string> moved = WriteDataArchiveInVolumes();
  ASSERT_GE(moved.size(), 2u) << "the data archive fits in too few volumes";
  const std::string install_dir = StartReady();
  Click(Button(kInstallButton).handle);

  // OK while the volume is still missing: asked again.
  MessageBoxInfo box = WaitForVolumeRequest(2);
  Screenshot("volume-request", box.handle);
  Answer(box, "OK");
  for (std::size_t i = 0; i < moved.size(); ++i) {
    const int number = static_cast<int>(i) + 2;
    box = WaitForVolumeRequest(number);
    ASSERT_TRUE(MoveFileW(core::Widen(moved[i]).c_str(), core::Widen(VolumePath(number)).c_str()));
    Answer(box, "OK");
  }

  box = WaitForMessageBox();
  EXPECT_EQ(box.text, kFlashNotice);
  Answer(box, "OK");
  // The page is opened before "TAMAM" is pressed, so PressDone counts from it.
  EXPECT_THAT(WaitForOpened(1, kStepTimeout), ElementsAre(FlashPage()));
  ExpectFinishedState();
  ExpectArchiveExtracted(InDistribution("setup.1"), FullPath(install_dir) + "\\_zemriddata");
  ExpectShortcuts(install_dir);
  ExpectDocumentTypes(install_dir);
  PressDone(install_dir);
}

TEST_F(VolumeTest, CancelEndsTheInstallationWithItsMessage) {
  WriteDataArchiveInVolumes();
  const std::string install_dir = StartReady();
  Click(Button(kInstallButton).handle);

  Answer(WaitForVolumeRequest(2), "Cancel");
  const MessageBoxInfo box = WaitForMessageBox();
  EXPECT_EQ(box.caption, kMessageCaption);
  EXPECT_EQ(box.text, kInstallFailedText);
  Answer(box, "OK");
  ExpectReadyState(install_dir);
  ExpectArchiveExtracted(InDistribution("setup.0"), FullPath(install_dir));
  ExpectNoShortcuts(install_dir);
  ExpectNoDocumentTypes();
  Click(Button(kExitButton).handle);
  EXPECT_EQ(WaitForExit(), std::optional<DWORD>(0));
}

// ---------------------------------------------------------------------------
// A large archive: while it is extracted the bar advances, the window answers
// and repaints, and "Kur" does nothing; "Çıkış" stops the extraction.

// One look at the window while it installs.
struct Sample {
  BarLook bar;
  int files = 0;  // files of the large archive there
};

// The text Windows keeps for a window, read without sending it a message, so
// also while its thread is held.
std::string KeptText(HWND window) {
  std::wstring text(512, L'\0');
  text.resize(static_cast<std::size_t>(
      InternalGetWindowText(window, text.data(), static_cast<int>(text.size()))));
  return core::Narrow(text);
}

class LargeArchiveTest : public InstallTest {
 protected:
  // The thread of the setup window: the one that extracts, looking at its
  // messages now and then.
  DWORD WindowThread() const { return GetWindowThreadProcessId(Window(), nullptr); }

  // Counts the large archive's files that exist in `folder`.
  static int FilesThere(const std::string& folder, const std::vector<ArchivedFile>& files) {
    int count = 0;
    for (const ArchivedFile& file : files) count += FileExists(folder + "\\" + file.name);
    return count;
  }

  // Looks at the window while its thread is held: the bar (straight from the
  // screen) and the files there.
  Sample Look(const std::string& folder, const std::vector<ArchivedFile>& files) {
    Sample sample;
    RECT bar = Scaled(kProgressBar);
    const RECT client = ClientRectOnScreen(Window());
    OffsetRect(&bar, client.left, client.top);
    const Image picture = CaptureScreen(bar);
    sample.bar = ReadBar(picture, RECT{0, 0, picture.Width(), picture.Height()});
    sample.files = FilesThere(folder, files);
    return sample;
  }

  // Lets the held thread run until it answers a message, which it does the
  // next time it looks at its window (within a second, or it does not answer
  // while it installs), and holds it again. So the installation moves on by
  // at most one of the program's waits between two looks per step, and is
  // watched many times however fast the machine extracts.
  void Step(std::optional<ThreadPause>& hold) {
    hold.reset();
    DWORD_PTR result = 0;
    EXPECT_NE(SendMessageTimeoutW(Window(), WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 1000, &result), 0)
        << "the window does not answer while it installs";
    hold.emplace(WindowThread());
  }
};

class ProgressTest : public LargeArchiveTest, public ::testing::WithParamInterface<DWORD> {};

TEST_P(ProgressTest, BarAdvancesWindowAnswersAndKurIsIgnored) {
  SetDpi(GetParam());
  MakeDemoDistribution("C:\\dist", {"setup.txt", "setup.0"});
  WriteLargeArchive(InDistribution("setup.1"));
  const std::vector<ArchivedFile> files = FilesOf(InDistribution("setup.1"));
  const std::string install_dir = StartReady();
  const std::string data = FullPath(install_dir) + "\\_zemriddata";
  // The bar runs over both archives in proportion to their sizes.
  std::int64_t setup0 = 0;
  for (const ArchivedFile& file : FilesOf(InDistribution("setup.0"))) setup0 += file.size;
  const double total = static_cast<double>(setup0) + kLargeFiles * double(kLargeFileSize);
  // Read before the installation: a text read by message waits for a look.
  const HWND label = ControlAt(kFolderLabel).handle;
  const HWND folder_button = Button(kFolderButton).handle;
  const POINT install_button = CentreOf(Button(kInstallButton).handle);

  // From the click on, the program runs only between the looks of the test.
  BringToForeground(Window());
  std::optional<ThreadPause> hold(WindowThread());
  ClickAt(install_button);
  // Until the installation shows and its bar has been painted once.
  ASSERT_TRUE(WaitUntil(
      [&] {
        Step(hold);
        return KeptText(label) == kInstallingText && Look(data, files).bar.drawn;
      },
      kStepTimeout, Milliseconds(0)));
  EXPECT_FALSE(IsWindowVisible(folder_button));
  std::vector<Sample> samples;
  int partial_so_far = 0;
  bool clicked = false;
  bool saved = false;
  const auto start = std::chrono::steady_clock::now();
  for (;; Step(hold)) {
    const Sample sample = Look(data, files);
    // Only pictures taken before the installation ended count.
    if (KeptText(label) != kInstallingText) break;
    samples.push_back(sample);
    ASSERT_TRUE(sample.bar.drawn) << "sample " << samples.size() << ": " << sample.bar.complaint;
    partial_so_far += sample.bar.filled > 0.02 && sample.bar.filled < 0.98;
    // Early enough that the installation is still far from its end when the
    // keys arrive: a late Return would answer the Flash notice.
    if (!clicked && partial_so_far >= 3 && sample.bar.filled < 0.5) {
      // A user's Space, Return and click on "Kur" (which has the focus) while it installs.
      PressKey(VK_SPACE);
      PressKey(VK_RETURN);
      ClickAt(install_button);
      clicked = true;
    }
    if (!saved && sample.bar.filled >= 0.4) {
      ScreenshotNow("installing");
      saved = true;
    }
  }
  hold.reset();
  const auto took =
      std::chrono::duration_cast<Milliseconds>(std::chrono::steady_clock::now() - start);
  ASSERT_TRUE(clicked) << "the large archive went too fast to be watched: " << samples.size()
                       << " pictures in " << took.count() << " ms";

  int partial = 0;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const Sample& sample = samples[i];
    SCOPED_TRACE("sample " + std::to_string(i) + ": files " + std::to_string(sample.files) +
                 ", filled " + std::to_string(sample.bar.filled));
    if (i > 0) {
      EXPECT_GE(sample.bar.filled, samples[i - 1].bar.filled) << "the bar went back";
    }
    // The screen shows the bar as the program painted it at its look before
    // the one it is held in (steps may end inside one look): by then every
    // file but the last two there was whole, as the wait between two looks is
    // far shorter than a file takes. The file after the ones there now is not
    // begun.
    const double at_least =
        (setup0 + std::max(0, sample.files - 2) * double(kLargeFileSize)) / total;
    const double at_most = (setup0 + sample.files * double(kLargeFileSize)) / total;
    EXPECT_GE(sample.bar.filled, at_least - 0.02);
    EXPECT_LE(sample.bar.filled, at_most + 0.02);
    partial += sample.bar.filled > 0.02 && sample.bar.filled < 0.98;
  }
  EXPECT_GE(partial, 3) << "too few pictures of the bar under way";

  // One installation ran: one notice, one page, the usual end.
  const MessageBoxInfo box = WaitForMessageBox();
  EXPECT_EQ(box.text, kFlashNotice);
  PressMessageBoxButton(box, "OK");
  EXPECT_THAT(WaitForOpened(1, kStepTimeout), ElementsAre(FlashPage()));
  EXPECT_FALSE(WaitUntil([&] { return FindMessageBox(SetupProcess().Id()).has_value(); },
                         Milliseconds(2000)))
      << "a second installation ran";
  ExpectFinishedState();
  ExpectNoBar(Screenshot("finished"));
  EXPECT_THAT(OpenedSoFar(), ElementsAre(FlashPage()));
  ExpectArchiveExtracted(InDistribution("setup.1"), data);
  ExpectShortcuts(install_dir);
  PressDone(install_dir);
}

INSTANTIATE_TEST_SUITE_P(Dpi, ProgressTest, ::testing::Values(96u, 144u),
                         [](const ::testing::TestParamInfo<DWORD>& row) {
                           return "dpi_" + std::to_string(row.param);
                         });

// "Çıkış" while setup.0 is extracted: the program ends with 0 after the block
// it is at, without the failure message; the file being written is closed
// with its date, the later ones are never made, nor anything after setup.0.
// From the click on "Kur" the program runs only a step at a time, until it has
// begun the file of zeros; the click on "Çıkış" reaches it there, and its next
// look at its window comes long before the end of that file, however fast the
// machine extracts.
TEST_F(LargeArchiveTest, ExitStopsTheExtraction) {
  MakeDemoDistribution("C:\\dist", {"setup.txt", "setup.1"});
  WriteStopArchive(InDistribution("setup.0"));
  const std::vector<ArchivedFile> files = FilesOf(InDistribution("setup.0"));
  ASSERT_GT(files.size(), kZerosAt + 1);
  const std::string install_dir = StartReady();
  const std::string folder = FullPath(install_dir);
  const std::string zeros = folder + "\\" + files[kZerosAt].name;
  const POINT install_button = CentreOf(Button(kInstallButton).handle);
  const POINT exit_button = CentreOf(Button(kExitButton).handle);

  BringToForeground(Window());
  std::optional<ThreadPause> hold(WindowThread());
  ClickAt(install_button);
  ASSERT_TRUE(WaitUntil(
      [&] {
        Step(hold);
        return FileExists(zeros);
      },
      kStepTimeout, Milliseconds(0)));
  ScreenshotNow("installing");
  ClickAt(exit_button);
  hold.reset();
  bool box_seen = false;
  std::optional<DWORD> exit_code;
  WaitUntil(
      [&] {
        box_seen |= FindMessageBox(SetupProcess().Id()).has_value();
        exit_code = WaitForExit(Milliseconds(0));
        return exit_code.has_value();
      },
      kStepTimeout);
  EXPECT_EQ(exit_code, std::optional<DWORD>(0));
  EXPECT_FALSE(box_seen) << "a message box showed after Çıkış";

  // Files before the stop are whole; the one being written has its date; none after.
  const std::map<std::string, TreeEntry> there = FilesIn(folder);
  std::size_t stopped_at = 0;
  while (stopped_at < files.size() && there.count(files[stopped_at].name)) ++stopped_at;
  ASSERT_EQ(stopped_at, kZerosAt + 1) << "the stop came outside the file of zeros";
  for (std::size_t i = 0; i < stopped_at; ++i) {
    const TreeEntry& file = there.at(files[i].name);
    EXPECT_EQ(DateText(file.packed_date), DateText(files[i].date)) << files[i].name;
    if (i + 1 < stopped_at) {
      EXPECT_EQ(file.size, files[i].size) << files[i].name;
    }
  }
  EXPECT_LT(there.at(files[kZerosAt].name).size, files[kZerosAt].size)
      << "the file of zeros was written to its end";
  EXPECT_EQ(there.size(), stopped_at) << "files after the one being written";
  // The record of the stopped installation names what it wrote, so it can be removed.
  const setup::install::TRecordReading record =
      setup::install::ReadRecordFile(UninstallFolder() + "\\kaldir.dat");
  ASSERT_EQ(record.Status, setup::install::TRecordStatus::Read) << record.Why;
  std::vector<std::string> written;
  for (std::size_t i = 0; i < stopped_at; ++i) written.push_back(files[i].name);
  EXPECT_EQ(record.Record.Files, written);
  const std::string last = folder + "\\" + files[stopped_at - 1].name;
  EXPECT_TRUE(DeleteFileW(core::Widen(last).c_str())) << "the file being written is still open";
  for (const char* working : kWorkingFolders) {
    EXPECT_FALSE(FolderExists(folder + "\\" + working)) << working;
  }
  ExpectNoShortcuts(install_dir);
  ExpectNoDocumentTypes();
  EXPECT_THAT(OpenedSoFar(), IsEmpty());
}

// ---------------------------------------------------------------------------
// Removing the installation, as Windows' list of installed programs does: its
// entry (32-bit view) names the uninstaller, which is started by that line.

const char kEntryKey[] =
    "Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Zemrid-1 v2.0";

class UninstallTest : public InstallTest {
 protected:
  // Starts the entry's UninstallString and answers its question.
  Process StartUninstall(const std::string& answer, const std::string& screenshot) {
    const std::optional<std::string> command =
        ReadRegistryString(HKEY_LOCAL_MACHINE, kEntryKey, "UninstallString");
    if (!command) throw DriverError("no UninstallString");
    Process kaldir = Process::StartCommandLine(*command, "C:\\windows");
    const MessageBoxInfo box = e2e::WaitForMessageBox(kaldir.Id(), kStepTimeout);
    EXPECT_EQ(box.caption, setup::texts::kUninstallTitle);
    EXPECT_EQ(box.text, setup::texts::kUninstallQuestion);
    EXPECT_THAT(box.buttons, ElementsAre("&Yes", "&No"));
    if (!screenshot.empty()) Screenshot(screenshot, box.handle);
    PressMessageBoxButton(box, answer);
    return kaldir;
  }

  // The box that asks to close the running program.
  MessageBoxInfo WaitForProgramRunningBox(const Process& kaldir) {
    const MessageBoxInfo box = e2e::WaitForMessageBox(kaldir.Id(), kStepTimeout);
    EXPECT_EQ(box.caption, setup::texts::kUninstallTitle);
    EXPECT_EQ(box.text, setup::texts::kUninstallProgramRunning);
    EXPECT_THAT(box.buttons, ElementsAre("&Retry", "Cancel"));
    return box;
  }

  static bool EntryThere() {
    return ReadRegistryString(HKEY_LOCAL_MACHINE, kEntryKey, "DisplayName").has_value();
  }
};

TEST_F(UninstallTest, RemovesTheInstallationFromTheListOfInstalledPrograms) {
  MakeDemoDistribution();
  const std::string install_dir = StartReady();
  InstallAndAnswerFlashNotice();
  PressDone(install_dir);
  const std::string folder = FullPath(install_dir);

  const auto value = [](const std::string& name) {
    return ReadRegistryString(HKEY_LOCAL_MACHINE, kEntryKey, name).value_or("<missing>");
  };
  EXPECT_EQ(value("DisplayName"), "Zemrid-1 v2.0");
  EXPECT_EQ(value("DisplayVersion"), "2.0");
  EXPECT_EQ(value("DisplayIcon"), install_dir + "\\Zemrid1.exe");
  EXPECT_EQ(value("InstallLocation"), install_dir);
  EXPECT_EQ(value("UninstallString"), "\"" + UninstallFolder() + "\\kaldir.exe\"");
  EXPECT_EQ(value("URLInfoAbout"), std::string("http://") + setup::kWebHost);
  EXPECT_EQ(value("Publisher"), setup::kPublisher);
  EXPECT_EQ(value("InstallDate").size(), 8u);
  std::int64_t bytes = 0;
  for (const std::string& installed : {folder, UninstallFolder()}) {
    for (const TreeEntry& entry : ListTree(installed)) bytes += entry.size;
  }
  EXPECT_EQ(ReadRegistryDword(HKEY_LOCAL_MACHINE, kEntryKey, "EstimatedSize"),
            std::optional<DWORD>(static_cast<DWORD>((bytes + 1023) / 1024)));
  EXPECT_EQ(ReadRegistryDword(HKEY_LOCAL_MACHINE, kEntryKey, "NoModify"), std::optional<DWORD>(1));
  EXPECT_EQ(ReadRegistryDword(HKEY_LOCAL_MACHINE, kEntryKey, "NoRepair"), std::optional<DWORD>(1));
  WriteFileBytes(folder + "\\_kullanicidata\\notlarım.txt", "benim");
  WriteFileBytes(folder + "\\benim.txt", "benim");

  // No: nothing changes.
  {
    Process kaldir = StartUninstall("No", "uninstall-question");
    EXPECT_EQ(kaldir.WaitForExit(kStepTimeout), std::optional<DWORD>(2));
    EXPECT_TRUE(EntryThere());
    EXPECT_TRUE(FileExists(UninstallFolder() + "\\kaldir.exe"));
    ExpectShortcuts(install_dir);
    ExpectDocumentTypes(install_dir);
  }

  // Zemrid-1 runs and holds a file of its own: the user is asked to close it;
  // Cancel leaves an installation that can still be removed.
  Process program = Process::Start(folder + "\\Zemrid1.exe");
  std::optional<core::TUniqueHandle> held = HoldFile(folder + "\\okubeni.rtf");
  {
    Process kaldir = StartUninstall("Yes", "");
    const MessageBoxInfo box = WaitForProgramRunningBox(kaldir);
    Screenshot("uninstall-program-running", box.handle);
    PressMessageBoxButton(box, "Cancel");
    EXPECT_EQ(kaldir.WaitForExit(kStepTimeout), std::optional<DWORD>(2));
    EXPECT_TRUE(EntryThere());
    EXPECT_TRUE(FileExists(UninstallFolder() + "\\kaldir.exe"));
    EXPECT_TRUE(FileExists(UninstallFolder() + "\\kaldir.dat"));
    EXPECT_TRUE(FileExists(folder + "\\zemrid1.chm"));
    ExpectDocumentTypes(install_dir);
  }

  // Retry once it has ended finishes the job; the uninstaller that Windows
  // started returns only then.
  {
    Process kaldir = StartUninstall("Yes", "");
    const MessageBoxInfo running = WaitForProgramRunningBox(kaldir);
    held.reset();
    program.Kill();
    PressMessageBoxButton(running, "Retry");
    const MessageBoxInfo done = e2e::WaitForMessageBox(kaldir.Id(), kStepTimeout);
    EXPECT_EQ(done.caption, setup::texts::kUninstallTitle);
    EXPECT_EQ(done.text, std::string(setup::texts::kUninstallDone) + "\r\n\r\n" +
                             setup::texts::kUninstallKeptFolder + install_dir +
                             "\\_kullanicidata\r\n\r\n" +
                             setup::texts::kUninstallKeptInstallFolder + install_dir);
    EXPECT_THAT(done.buttons, ElementsAre("OK"));
    Screenshot("uninstall-done", done.handle);
    EXPECT_TRUE(kaldir.Running()) << "the uninstaller ended before its closing box was answered";
    PressMessageBoxButton(done, "OK");
    EXPECT_EQ(kaldir.WaitForExit(kStepTimeout), std::optional<DWORD>(0));
  }
  EXPECT_FALSE(EntryThere());
  ExpectNoShortcuts(install_dir);
  ExpectNoDocumentTypes();
  std::vector<std::string> left;
  for (const TreeEntry& entry : ListTree(folder)) left.push_back(entry.path);
  EXPECT_THAT(left, UnorderedElementsAreArray(std::vector<std::string>{
                        "_kullanicidata", "_kullanicidata\\notlarım.txt", "benim.txt"}));
}

// ---------------------------------------------------------------------------
// Kills at any moment: setup.exe terminated while it installs a few thousand
// files, then the entry's uninstaller removes everything it wrote; the
// uninstaller terminated while it removes, then run again, finishes the job.
// One prefix for each program's moments keeps the cases lean.

constexpr int kManyFiles = 2000;

std::string ManyFileName(int index) {
  char name[32];
  std::snprintf(name, sizeof name, "metin %04d.zmr", index);
  return name;
}

class KilledTest : public UninstallTest {
 protected:
  // A moment to kill at, seen from outside: what is there in the
  // installation folder or beside it.
  struct Moment {
    const char* name;
    std::function<bool(const std::string& folder)> reached;
  };

  // The demo distribution with a setup.1 of kManyFiles small files.
  void MakeManyFilesDistribution() {
    MakeDemoDistribution();
    std::vector<std::pair<std::string, std::string>> contents;
    for (int i = 0; i < kManyFiles; ++i) {
      contents.emplace_back(ManyFileName(i), "sure " + std::to_string(i) + "\r\n");
    }
    PackArchive(InDistribution("setup.1"), "C:\\çok kaynak", contents, backup::clDefault);
  }

  // Polls until `moment` holds or `process` ended, then kills it. False when
  // the process ended first.
  template <class Moment>
  static bool KillAt(Process& process, Moment moment) {
    const auto deadline = std::chrono::steady_clock::now() + kStepTimeout;
    while (!moment()) {
      if (!process.Running() || std::chrono::steady_clock::now() > deadline) break;
      Sleep(2);
    }
    const bool in_time = process.Running();
    process.Kill();
    return in_time;
  }

  // The entry's uninstaller with Yes; returns its closing box's text.
  std::string UninstallThroughTheEntry() {
    Process kaldir = StartUninstall("Yes", "");
    const MessageBoxInfo done = e2e::WaitForMessageBox(kaldir.Id(), kStepTimeout);
    PressMessageBoxButton(done, "OK");
    EXPECT_EQ(kaldir.WaitForExit(kStepTimeout), std::optional<DWORD>(0)) << done.text;
    return done.text;
  }

  // Nothing the installation wrote is left: no file or folder, shortcut,
  // document type or entry; of the uninstaller's folder, only what goes at
  // the next restart.
  void ExpectNothingLeft(const std::string& install_dir, const std::string& moment) {
    SCOPED_TRACE(moment);
    EXPECT_FALSE(EntryThere());
    EXPECT_FALSE(FolderExists(install_dir));
    ExpectNoShortcuts(install_dir);
    ExpectNoDocumentTypes();
    if (!FolderExists(UninstallFolder())) return;
    const std::vector<std::string> queued = PendingRestartOperations();
    for (const TreeEntry& entry : ListTree(UninstallFolder())) {
      EXPECT_THAT(queued, ::testing::Contains(UninstallFolder() + "\\" + entry.path));
    }
  }
};

TEST_F(KilledTest, SetupKilledWhileInstallingIsRemovedWhole) {
  MakeManyFilesDistribution();
  const std::vector<Moment> moments = {
      {"at the start", [](const std::string&) { return true; }},
      {"in setup.0", [](const std::string& f) { return FileExists(f + "\\Zemrid1.exe"); }},
      {"first data file",
       [](const std::string& f) { return FileExists(f + "\\_zemriddata\\" + ManyFileName(1)); }},
      {"half the data",
       [](const std::string& f) {
         return FileExists(f + "\\_zemriddata\\" + ManyFileName(kManyFiles / 2));
       }},
      {"last data file",
       [](const std::string& f) {
         return FileExists(f + "\\_zemriddata\\" + ManyFileName(kManyFiles - 1));
       }},
      {"shortcuts",
       [](const std::string&) {
         return FileExists(SpecialFolderPath(CSIDL_DESKTOPDIRECTORY) + "\\Zemrid-1.lnk");
       }},
  };
  for (const Moment& moment : moments) {
    SCOPED_TRACE(moment.name);
    const std::string install_dir = StartReady();
    const std::string folder = FullPath(install_dir);
    Click(Button(kInstallButton).handle);
    KillAt(SetupProcess(), [&] { return moment.reached(folder); });
    if (EntryThere()) {
      EXPECT_THAT(UninstallThroughTheEntry(), ::testing::StartsWith(setup::texts::kUninstallDone));
    } else {
      EXPECT_FALSE(FolderExists(folder) && !TopLevelNames(folder).empty())
          << "files without an entry that leads to their removal";
    }
    ExpectNothingLeft(folder, moment.name);
  }
}

TEST_F(KilledTest, UninstallerKilledWhileRemovingFinishesWhenRunAgain) {
  MakeManyFilesDistribution();
  const std::vector<Moment> moments = {
      {"program gone", [](const std::string& f) { return !FileExists(f + "\\Zemrid1.exe"); }},
      {"most data gone",
       [](const std::string& f) {
         return !FileExists(f + "\\_zemriddata\\" + ManyFileName(kManyFiles * 9 / 10));
       }},
      {"data folder gone", [](const std::string& f) { return !FolderExists(f + "\\_zemriddata"); }},
  };
  for (const Moment& moment : moments) {
    SCOPED_TRACE(moment.name);
    ClearOpened();
    const std::string install_dir = StartReady();
    const std::string folder = FullPath(install_dir);
    InstallAndAnswerFlashNotice();
    PressDone(install_dir);
    Process kaldir = StartUninstall("Yes", "");
    EXPECT_TRUE(KillAt(kaldir, [&] { return moment.reached(folder); }))
        << "the removal ended before the moment came";
    if (EntryThere()) {
      EXPECT_THAT(UninstallThroughTheEntry(), ::testing::StartsWith(setup::texts::kUninstallDone));
    }
    ExpectNothingLeft(folder, moment.name);
  }
}

// ---------------------------------------------------------------------------
// A distribution as a publisher makes it, with setuparc.exe dist: Turkish
// names, several volumes for both archives; it installs every file in its
// place and the window shows the name and description as given.

TEST_F(InstallTest, DistributionMadeByDistInstallsEveryFileInItsPlace) {
  const std::string sources = "C:\\kaynak";
  const std::map<std::string, std::string> program = {
      {"Zemrid1.exe", RandomBytes(30000, 21)},
      {"okubeni.rtf", "{\\rtf1 okubeni}"},
      {"zemrid1.chm", "yardım"},
      {"çalışma notları.txt", RandomBytes(25000, 22)}};
  const std::map<std::string, std::string> data = {{"inşirah.zmr", "İnşirah"},
                                                   {"sûreler.fhr", "Sûreler"},
                                                   {"büyük veri.dat", RandomBytes(70000, 23)}};
  CreateFolders(sources + "\\program");
  CreateFolders(sources + "\\veri");
  for (const auto& [name, bytes] : program) WriteFileBytes(sources + "\\program\\" + name, bytes);
  for (const auto& [name, bytes] : data) WriteFileBytes(sources + "\\veri\\" + name, bytes);
  const std::string name = "Deneme paketi ğüşıöç İĞÜŞÖÇ";
  const std::string description = "Bu paket setuparc dist ile yapıldı; açıklaması Türkçe.";
  const std::string dist = "C:\\dağıtım";
  StartOptions options;
  options.arguments = {"dist",
                       "--name",
                       name,
                       "--description",
                       description,
                       "--volume-size",
                       "20000",
                       "--setup-exe",
                       SetupExePath(),
                       sources + "\\program",
                       sources + "\\veri",
                       dist};
  options.working_folder = "C:\\windows";
  Process setuparc = Process::Start(SetuparcExePath(), options);
  ASSERT_EQ(setuparc.WaitForExit(kStepTimeout), std::optional<DWORD>(0));
  for (const char* volume : {"setup.002", "setup.101", "setup.102"}) {
    EXPECT_TRUE(FileExists(dist + "\\" + volume)) << volume;
  }

  UseDistribution(dist);
  const std::string install_dir = StartReady();
  EXPECT_EQ(TextAt(kPackageName), name);
  EXPECT_EQ(TextAt(kPackageDescription), description);
  Screenshot("ready");
  // The engine asks for each continuation volume by its number, and finds it there.
  Click(Button(kInstallButton).handle);
  std::vector<std::string> asked;
  MessageBoxInfo box = WaitForMessageBox();
  while (box.caption == "Information") {
    asked.push_back(box.text);
    PressMessageBoxButton(box, "OK");
    ASSERT_TRUE(WaitForWindowGone(box.handle, kStepTimeout));
    box = WaitForMessageBox();
  }
  EXPECT_EQ(box.text, kFlashNotice);
  PressMessageBoxButton(box, "OK");
  EXPECT_THAT(WaitForOpened(1, kStepTimeout), ElementsAre(FlashPage()));
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked.front(), "Please insert disk 2 and click OK to continue.");
  EXPECT_EQ(asked.back().find("Please insert disk 1"), 0u) << asked.back();
  EXPECT_EQ(WaitForText(kFolderLabel, kFinishedText), kFinishedText);
  const std::string folder = FullPath(install_dir);
  for (const auto& [file, bytes] : program) {
    EXPECT_TRUE(ReadFileBytes(folder + "\\" + file) == bytes) << file;
  }
  for (const auto& [file, bytes] : data) {
    EXPECT_TRUE(ReadFileBytes(folder + "\\_zemriddata\\" + file) == bytes) << file;
  }
  EXPECT_EQ(TopLevelNames(folder + "\\_zemriddata").size(), data.size());
  PressDone(install_dir);
}

// ---------------------------------------------------------------------------
// The demo distribution as setuparc dist made it, setup.exe included: setup.exe
// carries the sums of setup.txt and of every volume. A changed setup.txt is a
// problem file; a setup.1 packed anew is named and nothing is written; the
// genuine files then install.

TEST_F(InstallTest, ReleaseRefusesChangedFilesAndInstallsItsOwn) {
  MakeDemoDistribution();
  CopyFromDemo("setup.exe");

  WriteSetupText(Cp1254("Tam paket\r\nBaşka bir açıklama\r\n"));
  StartSetup();
  MessageBoxInfo box = WaitForMessageBox();
  EXPECT_EQ(box.text, "setup.txt dosyası problemli");
  PressMessageBoxButton(box, "OK");
  EXPECT_EQ(WaitForExit(), std::optional<DWORD>(0));
  CopyFromDemo("setup.txt");

  PackArchive(InDistribution("setup.1"), "C:\\başka veri", {{"fatiha.zmr", "Başka"}},
              backup::clDefault);
  const std::string install_dir = StartReady();
  Click(Button(kInstallButton).handle);
  box = WaitForMessageBox();
  EXPECT_EQ(box.caption, kMessageCaption);
  EXPECT_EQ(box.text, std::string(setup::texts::kReleaseFileChanged) + "setup.1");
  EXPECT_THAT(box.buttons, ElementsAre("OK"));
  Screenshot("changed-volume", box.handle);
  PressMessageBoxButton(box, "OK");
  ASSERT_TRUE(WaitForWindowGone(box.handle, kStepTimeout));
  box = WaitForMessageBox();
  EXPECT_EQ(box.text, kInstallFailedText);
  PressMessageBoxButton(box, "OK");
  ASSERT_TRUE(WaitForWindowGone(box.handle, kStepTimeout));
  ExpectReadyState(install_dir);
  EXPECT_FALSE(FolderExists(FullPath(install_dir))) << "written before the check";

  CopyFromDemo("setup.1");
  InstallAndAnswerFlashNotice();
  ExpectInstalled(install_dir);
  PressDone(install_dir);
}

// The uninstaller inside a program's resources, as the build or dist put it.
std::string UninstallerInside(const std::string& program) {
  const HMODULE module = LoadLibraryExW(core::Widen(program).c_str(), nullptr,
                                        LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (module == nullptr) ThrowLastError("LoadLibraryExW " + program);
  std::string bytes;
  const HRSRC found = FindResourceW(module, L"KALDIR", MAKEINTRESOURCEW(10) /* RT_RCDATA */);
  const HGLOBAL loaded = found != nullptr ? LoadResource(module, found) : nullptr;
  const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
  if (data != nullptr) {
    const std::optional<std::string_view> uninstaller = release::UninstallerInSpace(
        std::string_view(static_cast<const char*>(data), SizeofResource(module, found)));
    if (uninstaller) bytes = std::string(*uninstaller);
  }
  FreeLibrary(module);
  if (bytes.empty()) throw DriverError("no uninstaller inside " + program);
  return bytes;
}

// A release signed by a throwaway authority installs the uninstaller it
// carries, signed, not the build's own. tests/e2e/signed_release_test.sh makes
// the release, runs this case and checks the copy it leaves with osslsigncode;
// elsewhere there is no such release and the case is not run.
TEST_F(InstallTest, SignedReleaseWritesTheUninstallerItCarries) {
  const char* release = std::getenv("ZEMRID_E2E_SIGNED_RELEASE");
  const char* copy = std::getenv("ZEMRID_E2E_UNINSTALLER_COPY");
  if (release == nullptr || copy == nullptr) {
    GTEST_SKIP() << "run by signed_release_test.sh, which makes the signed release";
  }
  UseDistribution(WindowsPathFromUnix(release));
  const std::string install_dir = StartReady();
  InstallAndAnswerFlashNotice();
  ExpectInstalled(install_dir);
  const std::string installed = ReadFileBytes(UninstallFolder() + "\\kaldir.exe");
  EXPECT_TRUE(installed == UninstallerInside(InDistribution("setup.exe")));
  EXPECT_FALSE(installed == ReadFileBytes(KaldirExePath())) << "the build's unsigned uninstaller";
  WriteFileBytes(WindowsPathFromUnix(copy), installed);
  PressDone(install_dir);
}

}  // namespace
}  // namespace e2e
