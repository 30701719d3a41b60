// Backup followed by Restore: content, names, title, dates and volumes survive,
// and the writer refuses what the format cannot hold without leaving volumes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <tuple>

#include "backup/archive_scan.h"
#include "backup/backup.h"
#include "backup/block_codec.h"
#include "backup/cp1254.h"
#include "backup/file_system.h"
#include "backup/path_rules.h"
#include "case_name.h"
#include "test_support.h"

namespace {

using namespace testing_support;

// The letters ş, ğ, ı and İ, with the capitals Ş and Ğ, are those in which Windows-1254 differs
// from Latin-1, so a conversion that confuses the two code pages changes this text.
const std::string kTitle = "Zemrid-1 Kurulum: şğıİöçü ŞĞÇÖÜ";
// Differs from the source file's name on disk, so a restored file under this path proves that the
// stored name was used.
const std::string kContentName = "C:\\Kurulum\\şğıİöçü\\Veri ÇÜ.bin";
const std::string kSmallName = "C:\\Kurulum\\ikinci.txt";
const std::string kSmall = "ikinci dosya\r\n";
// Must stay later than kSmallDate: the test expects the file list to carry the newest date and
// compares it with this one.
const std::int32_t kContentDate = PackedDate(2019, 10, 29, 14, 37, 58);
const std::int32_t kSmallDate = PackedDate(2001, 2, 3, 4, 5, 6);

enum class Kind { Random, Text };

std::string MakeContent(Kind kind, std::size_t size) {
  // The seed depends on the size, so each size has its own content and every run repeats it.
  return kind == Kind::Random ? RandomBytes(size, static_cast<std::uint32_t>(size) + 1)
                              : TextBytes(size);
}

// Long contents are compared without printing them whole.
::testing::AssertionResult SameBytes(const std::string& expected, const std::string& actual) {
  if (expected == actual) return ::testing::AssertionSuccess();
  // Stops at the end of the shorter string. For "abc" against "ab" it reports byte 2, the first
  // one without a counterpart.
  const auto diff = std::mismatch(expected.begin(), expected.end(), actual.begin(), actual.end());
  return ::testing::AssertionFailure()
         << "expected " << expected.size() << " bytes, got " << actual.size()
         << "; first difference at byte " << (diff.first - expected.begin());
}

std::string VolumeFileName(int number) {
  // The first volume has the name given to Backup; later ones carry their number in at least three
  // digits, so 2 gives x.002.
  if (number == 1) return "x.0";
  char name[16];
  std::snprintf(name, sizeof name, "x.%03d", number);
  return name;
}

// A reader of the layout alone, independent of the library's.
class Cursor {
 public:
  explicit Cursor(std::string bytes) : bytes_(std::move(bytes)) {}

  // Reads four bytes, lowest first, so 01 02 00 00 gives 513. The detour through unsigned keeps
  // the shifts well defined, and the cast to unsigned char stops bytes above 0x7F from spreading
  // their sign.
  std::int32_t Int() {
    const std::string b = Take(4);
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[i]);
    return static_cast<std::int32_t>(v);
  }

  std::string Take(std::size_t count) {
    // Compared with what is left and not as at_ + count, which could wrap: a negative length cast
    // to size_t becomes a huge count and has to end here.
    if (count > bytes_.size() - at_) throw std::runtime_error("layout ends early");
    at_ += count;
    return bytes_.substr(at_ - count, count);
  }

 private:
  std::string bytes_;
  // Stays at or below the size of bytes_, which the subtraction in Take depends on.
  std::size_t at_ = 0;
};

// One entry as the volumes hold it: the length field of each of its blocks,
// and its content with the compressed blocks inflated by a codec.
struct StoredEntry {
  // Signed as in the archive: negative for a block stored as it is, positive for a compressed one.
  std::vector<std::int32_t> lengths;
  std::string content;
};

// Walks the layout in order: header, then entries up to a name length of 0. Each entry is a
// length, a name, a date and its data. The codec is a parameter, so the same volumes can be read
// with either library.
std::vector<StoredEntry> ReadEntries(const TempDir& dir, const backup::TBlockCodec& codec) {
  Cursor in(ReadFileBytes(dir.Path("arc/x.0")));
  in.Take(static_cast<std::size_t>(in.Int()));  // title
  in.Int();                                     // total size
  in.Int();                                     // header value
  std::vector<StoredEntry> entries;
  // Reads one signature and the blocks up to a length of 0, and appends to the entry. That lets a
  // continued entry grow by a second call.
  auto data = [&](StoredEntry& entry) {
    // The explicit count is needed because the signature ends in a zero byte, at which a plain
    // literal would stop and leave three characters.
    if (in.Take(4) != std::string("EC2\0", 4)) throw std::runtime_error("no signature");
    for (std::int32_t n = in.Int(); n != 0; n = in.Int()) {
      entry.lengths.push_back(n);
      // The sign says how the block is stored; the absolute value is the number of bytes that
      // follow.
      const std::string payload = in.Take(static_cast<std::size_t>(std::abs(n)));
      if (n < 0) {
        entry.content += payload;
        continue;
      }
      // Room for the largest block content. The codec reports how much it produced, and the rest
      // is cut off below.
      std::string out(16384, '\0');
      const backup::TInflateResult result =
          codec.Inflate(reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size(),
                        reinterpret_cast<std::uint8_t*>(&out[0]), out.size());
      if (result.status != backup::TInflateStatus::Complete) {
        throw std::runtime_error(std::string(codec.Name()) + " cannot inflate a block");
      }
      entry.content += out.substr(0, result.produced);
    }
  };
  for (std::int32_t n = in.Int(); n != 0; n = in.Int()) {
    const std::string name = in.Take(static_cast<std::size_t>(n));
    // A marker sits where a name would be. From "NEXT:DISK002" the nine leading characters are
    // dropped and 002 names the file. Replacing the cursor discards the old volume, of which
    // nothing more is needed.
    if (name.rfind("NEXT:DISK", 0) == 0) {
      // The next volume goes on with the last entry's data.
      in = Cursor(ReadFileBytes(dir.Path("arc/x." + name.substr(9))));
    } else {
      in.Int();  // date
      entries.emplace_back();
    }
    // Runs for new and continued entries alike. After a marker, back() is still the entry that was
    // cut, so a marker must not come before the first entry.
    data(entries.back());
  }
  return entries;
}

// The length field of every block of every entry, over all volumes.
std::vector<std::int32_t> BlockLengths(const TempDir& dir) {
  std::vector<std::int32_t> lengths;
  for (const StoredEntry& entry : ReadEntries(dir, backup::DefaultCodec())) {
    lengths.insert(lengths.end(), entry.lengths.begin(), entry.lengths.end());
  }
  return lengths;
}

// The codec that writes the archive and the one that reads it back.
struct CodecPair {
  const char* name;  // empty for the default codec both ways
  // The codecs are held as functions that return a reference, which keeps a row copyable, as the
  // parameter generators need.
  const backup::TBlockCodec& (*writer)();
  const backup::TBlockCodec& (*reader)();
};

const CodecPair kDefaultCodecs{"", backup::DefaultCodec, backup::DefaultCodec};

// ---- round trips ------------------------------------------------------

using RoundTripParam =
    std::tuple<std::size_t, Kind, backup::TCompressionLevel, std::int32_t, CodecPair>;

// Gives the positions in the parameter tuple names, so the test body does not depend on their
// order.
class RoundTripTest : public ::testing::TestWithParam<RoundTripParam> {
 protected:
  std::size_t size() const { return std::get<0>(GetParam()); }
  Kind kind() const { return std::get<1>(GetParam()); }
  backup::TCompressionLevel level() const { return std::get<2>(GetParam()); }
  std::int32_t max_size() const { return std::get<3>(GetParam()); }
  const CodecPair& codecs() const { return std::get<4>(GetParam()); }
};

TEST_P(RoundTripTest, RestoresWhatWasPacked) {
  TempDir dir;
  const std::string content = MakeContent(kind(), size());
  WriteFileBytes(dir.Path("src/öğe.bin"), content);
  WriteFileBytes(dir.Path("src/ikinci.txt"), kSmall);
  SetFileDate(dir.Path("src/öğe.bin"), kContentDate);
  SetFileDate(dir.Path("src/ikinci.txt"), kSmallDate);
  fs::create_directories(U8Path(dir.Path("arc")));

  FakeUi ui;
  backup::TBackupFile writer(ui);
  writer.SetBackupTitle(kTitle);
  writer.SetCompressionLevel(level());
  writer.SetMaxSize(max_size());
  writer.SetBlockCodec(codecs().writer());
  // An assertion and not an expectation, since the checks below all need the archive.
  ASSERT_TRUE(writer.Backup(
      {{dir.Path("src/öğe.bin"), kContentName}, {dir.Path("src/ikinci.txt"), kSmallName}},
      dir.Path("arc/x.0")));

  // Volumes: x.0, x.002, x.003, ... with no gap, none larger than asked.
  const std::vector<std::string> volumes = ListFiles(dir.Path("arc"));
  ASSERT_FALSE(volumes.empty());
  std::vector<std::string> expected_volumes;
  for (int i = 1; i <= static_cast<int>(volumes.size()); ++i) {
    // The expected list is counted up from the number of files found, so a gap or a foreign file
    // makes the lists differ. Zero padding keeps the numbers in name order.
    expected_volumes.push_back(VolumeFileName(i));
  }
  EXPECT_EQ(volumes, expected_volumes);
  if (max_size() == 0) {
    EXPECT_EQ(volumes.size(), 1u);
  }
  for (const std::string& volume : volumes) {
    if (max_size() > 0) {
      EXPECT_LE(ReadFileBytes(dir.Path("arc/" + volume)).size(),
                static_cast<std::size_t>(max_size()))
          << volume;
    }
  }
  // Random bytes and unpacked blocks take at least their own size, so content above the volume
  // size must spill over. For packed text nothing can be said, as it may fit into one volume.
  const bool incompressible = kind() == Kind::Random || level() == backup::clNone;
  if (max_size() > 0 && incompressible && content.size() > static_cast<std::size_t>(max_size())) {
    EXPECT_GT(volumes.size(), 1u);
  }

  FakeUi restore_ui;
  backup::TBackupFile reader(restore_ui);
  reader.SetRestoreFullPath(true);
  // The restore itself reads with the other codec of a crossed pair.
  reader.SetBlockCodec(codecs().reader());
  std::vector<int> disks;
  // Records the number and leaves the flag alone, which lets the restore continue.
  reader.OnNeedDisk = [&](backup::TBackupFile&, std::uint16_t disk, bool&) {
    disks.push_back(disk);
  };
  EXPECT_TRUE(reader.Restore(dir.Path("arc/x.0"), dir.Path("out")));
  std::vector<int> expected_disks;
  for (int i = 2; i <= static_cast<int>(volumes.size()); ++i) expected_disks.push_back(i);
  // One request for each volume after the first, in rising order and without repeats.
  EXPECT_EQ(disks, expected_disks);
  EXPECT_TRUE(restore_ui.errors.empty());
  // The event handler dealt with the volumes, so the user interface was not asked for any.
  EXPECT_TRUE(restore_ui.volume_requests.empty());

  const std::string restored = dir.Path("out/Kurulum/şğıİöçü/Veri ÇÜ.bin");
  EXPECT_EQ(ListFiles(dir.Path("out")),
            (std::vector<std::string>{"Kurulum/ikinci.txt", "Kurulum/şğıİöçü/Veri ÇÜ.bin"}));
  EXPECT_TRUE(SameBytes(content, ReadFileBytes(restored)));
  EXPECT_EQ(ReadFileBytes(dir.Path("out/Kurulum/ikinci.txt")), kSmall);
  // Packing must leave the source's date alone; the next line then uses it as the reference.
  EXPECT_EQ(backup::FileAge(dir.Path("src/öğe.bin")), kContentDate);
  EXPECT_EQ(backup::FileAge(restored), backup::FileAge(dir.Path("src/öğe.bin")));
  EXPECT_EQ(backup::FileAge(dir.Path("out/Kurulum/ikinci.txt")), kSmallDate);

  const backup::TArchiveSummary summary = backup::ScanArchive(dir.Path("arc/x.0"));
  // The summary holds the bytes of the archive, so the UTF-8 constants are converted before the
  // comparison.
  EXPECT_EQ(summary.Title, backup::Utf8ToCp1254(kTitle).value());
  // The total covers the two files and leaves out the file list, which the archiver adds itself.
  EXPECT_EQ(summary.TotalSize, static_cast<std::int32_t>(content.size() + kSmall.size()));
  EXPECT_EQ(summary.Volumes, static_cast<int>(volumes.size()));
  const std::string content_name = backup::Utf8ToCp1254(kContentName).value();
  const std::string small_name = backup::Utf8ToCp1254(kSmallName).value();
  // The checks below index three entries, so the test has to stop here if there are fewer.
  ASSERT_EQ(summary.Entries.size(), 3u);
  EXPECT_EQ(summary.Entries[0].StoredName, content_name);
  EXPECT_EQ(summary.Entries[0].Size, static_cast<std::int64_t>(content.size()));
  EXPECT_EQ(summary.Entries[0].FileDate, kContentDate);
  EXPECT_FALSE(summary.Entries[0].IsFileList);
  EXPECT_EQ(summary.Entries[1].StoredName, small_name);
  EXPECT_EQ(summary.Entries[1].Size, static_cast<std::int64_t>(kSmall.size()));
  EXPECT_EQ(summary.Entries[1].FileDate, kSmallDate);
  EXPECT_FALSE(summary.Entries[1].IsFileList);
  // The file list names both files and carries the newest date.
  EXPECT_EQ(summary.Entries[2].StoredName, "FILE:LIST");
  EXPECT_TRUE(summary.Entries[2].IsFileList);
  // The 4 is a line break of two bytes after each name. The converted names have to be measured,
  // because ş is one byte there and two in UTF-8.
  EXPECT_EQ(summary.Entries[2].Size,
            static_cast<std::int64_t>(content_name.size() + small_name.size() + 4));
  EXPECT_EQ(summary.Entries[2].FileDate, kContentDate);

  // The other codec reads every block to the same files.
  const std::vector<StoredEntry> entries = ReadEntries(dir, codecs().reader());
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_TRUE(SameBytes(content, entries[0].content));
  EXPECT_EQ(entries[1].content, kSmall);
  // The list holds the names in the order packed, each closed by a line break, the last one too.
  EXPECT_EQ(entries[2].content, content_name + "\r\n" + small_name + "\r\n");

  const std::vector<std::int32_t> lengths = BlockLengths(dir);
  for (std::int32_t length : lengths) {
    EXPECT_LE(std::abs(length), 16384);
    if (level() == backup::clNone) {
      // The zero that ends the data is not among the lengths, so every value has to be negative
      // here.
      EXPECT_LT(length, 0) << "clNone wrote a compressed block";
    }
  }
  // A block of text shrinks at any real level, given a volume with room for it.
  if (kind() == Kind::Text && level() != backup::clNone && size() >= 16384 &&
      (max_size() == 0 || max_size() >= 20000)) {
    EXPECT_TRUE(std::any_of(lengths.begin(), lengths.end(), [](std::int32_t n) { return n > 0; }));
  }
}

std::string LevelName(backup::TCompressionLevel level) {
  switch (level) {
    case backup::clNone:
      return "None";
    case backup::clFastest:
      return "Fastest";
    case backup::clDefault:
      return "Default";
    case backup::clMax:
      return "Max";
  }
  // Reached for a value outside the four enumerators.
  return "Unknown";
}

// Joins all parts of the parameter, as in "Size16384TextMaxVolume200". Each part is needed,
// because test names within a suite must be unique.
std::string RoundTripName(const ::testing::TestParamInfo<RoundTripParam>& info) {
  return "Size" + std::to_string(std::get<0>(info.param)) +
         (std::get<1>(info.param) == Kind::Random ? "Random" : "Text") +
         LevelName(std::get<2>(info.param)) + "Volume" + std::to_string(std::get<3>(info.param)) +
         std::get<4>(info.param).name;
}

// The sizes lie around the block limit of 16384 and include the empty file; 3 * 16384 + 7 leaves
// seven bytes after three full blocks. A volume of 200 bytes has to cut blocks, while 20000 has
// room for a full one.
INSTANTIATE_TEST_SUITE_P(
    Sizes, RoundTripTest,
    ::testing::Combine(::testing::Values(0, 1, 16383, 16384, 16385, 3 * 16384 + 7, 100000),
                       ::testing::Values(Kind::Random, Kind::Text),
                       ::testing::Values(backup::clNone, backup::clFastest, backup::clDefault,
                                         backup::clMax),
                       ::testing::Values(0, 200, 20000), ::testing::Values(kDefaultCodecs)),
    RoundTripName);

#ifdef ZEMRID_HAVE_LIBDEFLATE
// Archives written with one codec and read with the other.
INSTANTIATE_TEST_SUITE_P(
    Crossed, RoundTripTest,
    ::testing::Combine(::testing::Values(0, 1, 16383, 16384, 16385, 3 * 16384 + 7, 100000),
                       ::testing::Values(Kind::Text),
                       ::testing::Values(backup::clFastest, backup::clDefault, backup::clMax),
                       ::testing::Values(0, 200, 20000),
                       ::testing::Values(CodecPair{"ZlibToLibdeflate", backup::ZlibCodec,
                                                   backup::LibdeflateCodec},
                                         CodecPair{"LibdeflateToZlib", backup::LibdeflateCodec,
                                                   backup::ZlibCodec})),
    RoundTripName);
#endif

// ---- what the writer refuses --------------------------------------------

struct RefusedCase {
  const char* name;
  std::string title;
  std::string stored_name;
};

class RefusedInputTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedInputTest, ThrowsAndWritesNoArchive) {
  const RefusedCase& c = GetParam();
  TempDir dir;
  // The source is sound, so the refusal can come from the title or the stored name alone.
  WriteFileBytes(dir.Path("src/a.txt"), "abc");
  fs::create_directories(U8Path(dir.Path("arc")));
  FakeUi ui;
  backup::TBackupFile writer(ui);
  writer.SetBackupTitle(c.title);
  EXPECT_THROW(writer.Backup({{dir.Path("src/a.txt"), c.stored_name}}, dir.Path("arc/x.0")),
               backup::EBackupFile);
  // The folder was made above and must still be empty, without even a partly written volume.
  EXPECT_EQ(ListFiles(dir.Path("arc")), std::vector<std::string>{});
}

// \xC3\xBE is þ, code point FE, and byte FE in Windows-1254 is ş: copying the code point would
// store another letter unnoticed. An empty name would be a length of 0, which readers take for the
// end of the archive. The last two names have a meaning of their own in the format.
INSTANTIATE_TEST_SUITE_P(Inputs, RefusedInputTest,
                         ::testing::Values(RefusedCase{"CyrillicName", "T", "C:\\Ж.txt"},
                                           RefusedCase{"CyrillicTitle", "Ж", "C:\\a.txt"},
                                           RefusedCase{"LatinOneLetterWhoseSlotIsTurkish", "T",
                                                       "C:\\\xC3\xBE.txt"},
                                           RefusedCase{"EmptyName", "T", ""},
                                           RefusedCase{"FileListName", "T", "FILE:LIST"},
                                           RefusedCase{"VolumeMarkerName", "T", "NEXT:DISK002"}),
                         CaseName());

struct TooSmallCase {
  const char* name;
  std::int32_t max_size;
  std::string second_name;  // stored name of a second file
};

class VolumeTooSmallTest : public ::testing::TestWithParam<TooSmallCase> {};

TEST_P(VolumeTooSmallTest, ThrowsAndRemovesTheVolumesWritten) {
  const TooSmallCase& c = GetParam();
  TempDir dir;
  WriteFileBytes(dir.Path("src/a"), "abc");
  fs::create_directories(U8Path(dir.Path("arc")));
  FakeUi ui;
  backup::TBackupFile writer(ui);
  writer.SetBackupTitle("T");
  writer.SetMaxSize(c.max_size);
  // The same source serves for both entries, as the stored names and the volume size decide the
  // outcome.
  EXPECT_THROW(writer.Backup({{dir.Path("src/a"), "C:\\a"}, {dir.Path("src/a"), c.second_name}},
                             dir.Path("arc/x.0")),
               backup::EBackupFile);
  EXPECT_EQ(ListFiles(dir.Path("arc")), std::vector<std::string>{});
}

// With the title "T" the header takes 4 + 1 + 4 + 4 = 13 bytes, so 13 leaves no room for an entry.
// An entry named C:\a with one stored byte takes 25 and a marker 16, together 54, which is more
// than 50.
INSTANTIATE_TEST_SUITE_P(
    Sizes, VolumeTooSmallTest,
    ::testing::Values(TooSmallCase{"OneByte", 1, "C:\\b"}, TooSmallCase{"HeaderOnly", 13, "C:\\b"},
                      TooSmallCase{"OneEntryShort", 50, "C:\\b"},
                      // The first entry fits; the second's name does not fit even a
                      // fresh volume, so the volumes written meanwhile go too.
                      TooSmallCase{"LaterEntryTooLong", 80, "C:\\" + std::string(100, 'n')}),
    CaseName());

TEST(BackupErrors, MissingSourceThrowsNamingItAndWritesNoArchive) {
  TempDir dir;
  WriteFileBytes(dir.Path("src/a.txt"), "abc");
  fs::create_directories(U8Path(dir.Path("arc")));
  FakeUi ui;
  backup::TBackupFile writer(ui);
  // The space and the ğ check that the path appears in the message just as the caller wrote it.
  const std::string missing = dir.Path("src/yok ğ.txt");
  try {
    // The first source is readable and the second is not, so the error comes with a file before it
    // in the list, and still no volume may remain.
    writer.Backup({{dir.Path("src/a.txt"), "C:\\a.txt"}, {missing, "C:\\b.txt"}},
                  dir.Path("arc/x.0"));
    // Without this a call that returned normally would pass the try block unnoticed.
    ADD_FAILURE() << "no exception";
  } catch (const backup::EFOpenError& e) {
    EXPECT_NE(std::string(e.what()).find(missing), std::string::npos) << e.what();
  }
  EXPECT_EQ(ListFiles(dir.Path("arc")), std::vector<std::string>{});
}

class BackupCancelTest : public ::testing::TestWithParam<int> {};

TEST_P(BackupCancelTest, ReturnsFalseAndRemovesTheVolumesWritten) {
  const int cancel_at = GetParam();
  TempDir dir;
  // Three blocks' worth over several volumes, then a second file.
  WriteFileBytes(dir.Path("src/a.bin"), RandomBytes(40000, 7));
  WriteFileBytes(dir.Path("src/b.bin"), RandomBytes(100, 8));
  fs::create_directories(U8Path(dir.Path("arc")));
  FakeUi ui;
  backup::TBackupFile writer(ui);
  writer.SetMaxSize(20000);
  int calls = 0;
  writer.OnProgress = [&](backup::TBackupFile&, const std::string&, backup::TPercentage,
                          bool& go_on) {
    // Counts before comparing, so the parameter is the one-based number of the call that cancels.
    if (++calls == cancel_at) go_on = false;
  };
  EXPECT_FALSE(
      writer.Backup({{dir.Path("src/a.bin"), "C:\\a.bin"}, {dir.Path("src/b.bin"), "C:\\b.bin"}},
                    dir.Path("arc/x.0")));
  // Unlike a cancelled restore, a cancelled backup makes no closing progress call.
  EXPECT_EQ(calls, cancel_at) << "progress went on after the cancel";
  EXPECT_EQ(ListFiles(dir.Path("arc")), std::vector<std::string>{});
}

// The first block of the first file; its last block (two volumes written);
// the second file.
INSTANTIATE_TEST_SUITE_P(Calls, BackupCancelTest, ::testing::Values(1, 3, 4));

}  // namespace

namespace {

// Two archives in one folder: the second's volumes take numbers from 101 on,
// so neither overwrites the other's, and both restore whole.
TEST(VolumeNumbers, SecondRangeLeavesTheFirstArchivesVolumesAlone) {
  TempDir dir;
  // Different seeds give the two files different content, so a volume taken from the wrong archive
  // would show.
  const std::string program = RandomBytes(40000, 11);
  const std::string data = RandomBytes(40000, 12);
  WriteFileBytes(dir.Path("src/program.bin"), program);
  WriteFileBytes(dir.Path("src/data.bin"), data);
  fs::create_directories(U8Path(dir.Path("arc")));
  FakeUi ui;
  backup::TBackupFile writer(ui);
  // Without compression the number of volumes follows from the sizes: 40000 bytes at 15000 per
  // volume make three.
  writer.SetCompressionLevel(backup::clNone);
  writer.SetMaxSize(15000);
  // The range numbers the volumes after the first, which keeps the name passed to Backup.
  writer.SetVolumeNumbers(2, 100);
  ASSERT_TRUE(
      writer.Backup({{dir.Path("src/program.bin"), "C:\\program.bin"}}, dir.Path("arc/setup.0")));
  // The same writer goes on with a new range; its other settings stay in force.
  writer.SetVolumeNumbers(101, 999);
  ASSERT_TRUE(writer.Backup({{dir.Path("src/data.bin"), "C:\\data.bin"}}, dir.Path("arc/setup.1")));
  EXPECT_EQ(ListFiles(dir.Path("arc")),
            (std::vector<std::string>{"setup.0", "setup.002", "setup.003", "setup.1", "setup.101",
                                      "setup.102"}));

  // The scan finds 101 after the first volume, so the next number has to come from the marker and
  // not from counting.
  EXPECT_EQ(backup::ScanArchive(dir.Path("arc/setup.1")).VolumeNames,
            (std::vector<std::string>{dir.Path("arc/setup.1"), dir.Path("arc/setup.101"),
                                      dir.Path("arc/setup.102")}));

  backup::TBackupFile reader(ui);
  std::vector<int> disks;
  reader.OnNeedDisk = [&](backup::TBackupFile&, std::uint16_t disk, bool&) {
    disks.push_back(disk);
  };
  ASSERT_TRUE(
      reader.Restore(dir.Path("arc/setup.0"), backup::IncludeTrailingDelimiter(dir.Path("out"))));
  ASSERT_TRUE(
      reader.Restore(dir.Path("arc/setup.1"), backup::IncludeTrailingDelimiter(dir.Path("out"))));
  // Both runs add to one list: volumes 2 and 3 for the first archive, then 101 and 102 for the
  // second.
  EXPECT_EQ(disks, (std::vector<int>{2, 3, 101, 102}));
  EXPECT_EQ(ReadFileBytes(dir.Path("out/program.bin")), program);
  EXPECT_EQ(ReadFileBytes(dir.Path("out/data.bin")), data);
}

struct RangeCase {
  const char* name;
  int first;
  int last;
};

class VolumeRangeRefusedTest : public ::testing::TestWithParam<RangeCase> {};

// A range too small for the volume size, or no range at all: no archive.
TEST_P(VolumeRangeRefusedTest, ThrowsAndWritesNoArchive) {
  const RangeCase& c = GetParam();
  TempDir dir;
  WriteFileBytes(dir.Path("src/a.bin"), RandomBytes(40000, 13));
  fs::create_directories(U8Path(dir.Path("arc")));
  FakeUi ui;
  backup::TBackupFile writer(ui);
  // These settings need two volumes after the first, which is what makes a range of a single
  // number too small.
  writer.SetCompressionLevel(backup::clNone);
  writer.SetMaxSize(15000);
  writer.SetVolumeNumbers(c.first, c.last);
  try {
    writer.Backup({{dir.Path("src/a.bin"), "C:\\a.bin"}}, dir.Path("arc/setup.1"));
    ADD_FAILURE() << "no exception";
  } catch (const backup::EBackupFile& e) {
    // The message has to name the start of the range, so the caller can see which setting was
    // refused.
    EXPECT_NE(std::string(e.what()).find(std::to_string(c.first)), std::string::npos) << e.what();
  }
  EXPECT_EQ(ListFiles(dir.Path("arc")), std::vector<std::string>{});
}

// 101 to 101 offers one number where two are needed. 998 to 1000 would offer enough but goes
// beyond 999, the last number of three digits. 1 to 5 starts below 2, and 200 to 150 contains no
// number at all.
INSTANTIATE_TEST_SUITE_P(Ranges, VolumeRangeRefusedTest,
                         ::testing::Values(RangeCase{"TooFewNumbers", 101, 101},
                                           RangeCase{"PastTheLastNumber", 998, 1000},
                                           RangeCase{"BelowTwo", 1, 5},
                                           RangeCase{"Reversed", 200, 150}),
                         CaseName());

}  // namespace
