// Damaged input: whatever the bytes, the reader ends with a result or one of
// the library's exceptions, and writes nothing outside the destination.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <set>
#include <stdexcept>
#include <tuple>

#include "backup/archive_scan.h"
#include "backup/backup.h"
#include "test_support.h"

namespace {

using namespace testing_support;

const std::int32_t kDate = PackedDate(2012, 3, 4, 5, 6, 8);

// Two volumes: a compressed file, a stored one under a Turkish name, and one
// whose data continues in x.002, followed there by the file list.
std::vector<std::string> FixtureVolumes() {
  // The 261 is the content of the three files: 200 + 40 + 6 + 15 bytes, the last two being the
  // halves of span.txt. The file list is not counted. Data that goes on in another volume still
  // closes with an end record before the marker.
  const std::string first = ArchiveBytes()
                                .Header("Ba\xFEl\xFDk", 261)
                                .Entry("C:\\d\\a.txt", kDate)
                                .Signature()
                                .Compressed(TextBytes(200))
                                .EndData()
                                .Entry("C:\\d\\\xFE\xF0.bin", kDate)
                                .Signature()
                                .Stored(RandomBytes(40, 1))
                                .EndData()
                                .Entry("C:\\e\\span.txt", kDate)
                                .Signature()
                                .Stored("first ")
                                .EndData()
                                .Marker("002")
                                .Bytes();
  // A following volume has no header and does not repeat the entry's name or date. It opens with a
  // signature and continues the data of the last entry.
  const std::string second = ArchiveBytes()
                                 .Signature()
                                 .Stored("and second part")
                                 .EndData()
                                 .File("FILE:LIST", "C:\\d\\a.txt\r\n", kDate)
                                 .End()
                                 .Bytes();
  return {first, second};
}

// Same order as the strings from FixtureVolumes, since the tests use one index for both. The
// second name must match the "002" in the first volume's marker.
const char* const kVolumeNames[] = {"arc/x.0", "arc/x.002"};

enum class Outcome { True, False, LibraryException, OtherException };

// The texts follow the order of the enumerators, whose values index them.
std::ostream& operator<<(std::ostream& out, Outcome outcome) {
  const char* names[] = {"true", "false", "a library exception", "another exception"};
  return out << names[static_cast<int>(outcome)];
}

// Runs a callable and sorts its ending into an Outcome. The handler for library exceptions has to
// come before the one for std::exception, which would otherwise take those derived from it. The
// text in what is set for foreign exceptions, the ones a test has to explain.
template <class Run>
Outcome Guarded(Run run, std::string& what) {
  try {
    return run() ? Outcome::True : Outcome::False;
  } catch (const backup::Exception&) {
    return Outcome::LibraryException;
  } catch (const std::exception& e) {
    what = e.what();
  } catch (...) {
    what = "not a std::exception";
  }
  // Reached from the last two handlers, after they have stored their text.
  return Outcome::OtherException;
}

// Everything below root except the destination folder's content.
std::set<std::string> OutsideDestination(const TempDir& dir) {
  std::set<std::string> found;
  const fs::path root = U8Path(dir.Path());
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    const auto relative = it->path().lexically_relative(root).generic_u8string();
    // generic_u8string returns std::string up to C++17 and std::u8string from C++20. Copying
    // through iterators compiles with both.
    const std::string name(relative.begin(), relative.end());
    if (name == "out") {
      // Keeps the iterator from descending into the destination. Together with the continue,
      // neither the folder nor its content enters the set.
      it.disable_recursion_pending();
      continue;
    }
    // Folders are recorded as well as files, so a stray empty folder would show up too.
    found.insert(name);
  }
  return found;
}

// Restores the volumes as given; volumes that exist are found without asking.
Outcome RestoreVolumes(const TempDir& dir, bool full_path, std::string& what) {
  FakeUi ui;
  backup::TBackupFile archive(ui);
  archive.SetRestoreFullPath(full_path);
  // Damage can change the number in a marker. Refusing a volume that does not exist ends the run
  // there, and disk 2 leads to arc/x.002. The buffer is ample, as a 16-bit number has at most five
  // digits.
  archive.OnNeedDisk = [&](backup::TBackupFile&, std::uint16_t disk, bool& go_on) {
    char name[32];
    std::snprintf(name, sizeof name, "arc/x.%03u", static_cast<unsigned>(disk));
    go_on = PathExists(dir.Path(name));
  };
  // An empty handler takes the error reports, since the tests judge by the result or the
  // exception.
  archive.OnError = [](backup::TBackupFile&, std::int32_t, const std::string&) {};
  return Guarded([&] { return archive.Restore(dir.Path("arc/x.0"), dir.Path("out")); }, what);
}

Outcome ScanVolumes(const TempDir& dir, std::string& what) {
  // A scan gives no yes or no, so ending without an exception counts as True and False cannot
  // occur.
  return Guarded(
      [&] {
        backup::ScanArchive(dir.Path("arc/x.0"));
        return true;
      },
      what);
}

// The baseline for DamageTest: a failure there means something only if the same volumes,
// unchanged, restore and scan correctly.
TEST(Damage, TheUndamagedFixtureIsSound) {
  TempDir dir;
  const std::vector<std::string> volumes = FixtureVolumes();
  for (std::size_t i = 0; i < volumes.size(); ++i)
    WriteFileBytes(dir.Path(kVolumeNames[i]), volumes[i]);
  std::string what;
  EXPECT_EQ(RestoreVolumes(dir, true, what), Outcome::True);
  // The file list is missing here on purpose, because it is read but not extracted.
  EXPECT_EQ(ListFiles(dir.Path("out")),
            (std::vector<std::string>{"d/a.txt", "d/şğ.bin", "e/span.txt"}));
  EXPECT_EQ(ReadFileBytes(dir.Path("out/d/a.txt")), TextBytes(200));
  EXPECT_EQ(ReadFileBytes(dir.Path("out/e/span.txt")), "first and second part");
  const backup::TArchiveSummary summary = backup::ScanArchive(dir.Path("arc/x.0"));
  EXPECT_EQ(summary.Volumes, 2);
  // Three files and the file list. The file that spans both volumes counts once.
  EXPECT_EQ(summary.Entries.size(), 4u);
}

// The three flips differ in the bits they invert within one byte: all eight, the lowest or the
// highest.
enum class Damage { Truncate, FlipAll, FlipLow, FlipHigh };

// Each damaged variant of one volume, the other left whole.
std::vector<std::string> Variants(const std::string& bytes, Damage damage) {
  std::vector<std::string> variants;
  if (damage == Damage::Truncate) {
    // Lengths run from 0 to one less than the whole, so the empty file is included and the
    // undamaged one is not.
    for (std::size_t n = 0; n < bytes.size(); ++n) variants.push_back(bytes.substr(0, n));
    return variants;
  }
  // The highest bit matters most in the top byte of a block length, where it is the sign that
  // tells stored from compressed blocks. The lowest bit changes lengths and digits by one, which
  // keeps them plausible.
  const char mask = damage == Damage::FlipAll   ? '\xFF'
                    : damage == Damage::FlipLow ? '\x01'
                                                : '\x80';
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::string damaged = bytes;
    // One byte per variant, so a volume of n bytes gives n variants. XOR works on int, hence the
    // cast back.
    damaged[i] = static_cast<char>(damaged[i] ^ mask);
    variants.push_back(damaged);
  }
  return variants;
}

using DamageParam = std::tuple<Damage, int, bool>;  // damage, volume index, full path

class DamageTest : public ::testing::TestWithParam<DamageParam> {};

TEST_P(DamageTest, RestoreAndScanEndCleanly) {
  const auto [damage, volume, full_path] = GetParam();
  const std::vector<std::string> whole = FixtureVolumes();
  // The archive folder and its two volumes. Any further name means that a damaged path led out of
  // the destination.
  const std::set<std::string> expected_outside = {"arc", kVolumeNames[0], kVolumeNames[1]};
  const std::vector<std::string> variants = Variants(whole[volume], damage);
  for (std::size_t v = 0; v < variants.size(); ++v) {
    SCOPED_TRACE("variant " + std::to_string(v));
    // A fresh folder for each variant, so that files left by one cannot hide or cause a finding in
    // the next.
    TempDir dir;
    std::vector<std::string> volumes = whole;
    // The parameter is the zero-based index of the volume that gets replaced.
    volumes[volume] = variants[v];
    for (std::size_t i = 0; i < volumes.size(); ++i)
      WriteFileBytes(dir.Path(kVolumeNames[i]), volumes[i]);

    std::string what;
    const Outcome restored = RestoreVolumes(dir, full_path, what);
    // True and False are both acceptable after a flip, since a changed byte in stored content
    // still gives a readable archive.
    EXPECT_NE(restored, Outcome::OtherException) << what;
    // Without its last bytes the archive cannot have been read whole.
    if (damage == Damage::Truncate) {
      EXPECT_NE(restored, Outcome::True);
    }
    EXPECT_EQ(OutsideDestination(dir), expected_outside);
    for (std::size_t i = 0; i < volumes.size(); ++i) {
      // Guards against a damaged name that makes the restore write over the archive it is reading.
      EXPECT_EQ(ReadFileBytes(dir.Path(kVolumeNames[i])), volumes[i]) << "volume changed";
    }

    // Runs on the same files, which the loop above has just compared with what was written.
    const Outcome scanned = ScanVolumes(dir, what);
    EXPECT_NE(scanned, Outcome::OtherException) << what;
    if (damage == Damage::Truncate) {
      // Stricter than for the restore, which may also report a cut archive by returning false.
      EXPECT_EQ(scanned, Outcome::LibraryException);
    }
    if (HasFailure()) break;  // one report per table row is enough
  }
}

// Builds names such as "FlipLowVolume2FullPath" from FlipLow, index 1 and true. The array must
// follow the order of Damage.
std::string DamageCaseName(const ::testing::TestParamInfo<DamageParam>& info) {
  const char* damages[] = {"Truncate", "FlipAll", "FlipLow", "FlipHigh"};
  return std::string(damages[static_cast<int>(std::get<0>(info.param))]) + "Volume" +
         std::to_string(std::get<1>(info.param) + 1) +
         (std::get<2>(info.param) ? "FullPath" : "Flat");
}

INSTANTIATE_TEST_SUITE_P(Bytes, DamageTest,
                         ::testing::Combine(::testing::Values(Damage::Truncate, Damage::FlipAll,
                                                              Damage::FlipLow, Damage::FlipHigh),
                                            ::testing::Values(0, 1), ::testing::Bool()),
                         DamageCaseName);

// ---- volumes that lead back ---------------------------------------------

// x.002 and x.003 name each other: read on, this never ends and the file
// grows without bound.
void SaveVolumeCycle(const TempDir& dir) {
  // The chain is x.0, x.002, x.003 and back to x.002. Each volume adds one digit to a.txt, so the
  // restored content shows which were read and how often.
  ArchiveBytes()
      .Header("T", 3)
      .Entry("C:\\a.txt", kDate)
      .Data("1")
      .Marker("002")
      .Save(dir.Path("x.0"));
  ArchiveBytes().Data("2").Marker("003").Save(dir.Path("x.002"));
  ArchiveBytes().Data("3").Marker("002").Save(dir.Path("x.003"));
}

TEST(VolumeCycle, RestoreRefusesAVolumeItHasRead) {
  TempDir dir;
  SaveVolumeCycle(dir);
  FakeUi ui;
  backup::TBackupFile archive(ui);
  std::vector<int> disks;
  archive.OnNeedDisk = [&](backup::TBackupFile&, std::uint16_t disk, bool& go_on) {
    disks.push_back(disk);
    go_on = disks.size() < 10;  // the test's own stop, should the engine go round
  };
  EXPECT_THROW(archive.Restore(dir.Path("x.0"), dir.Path("out")), backup::EBackupFile);
  // The second request for volume 2 is refused before the handler is asked, so it sees each number
  // once.
  EXPECT_EQ(disks, (std::vector<int>{2, 3}));
  // Each volume's data was written once, and what had been restored stays on disk.
  EXPECT_EQ(ReadFileBytes(dir.Path("out/a.txt")), "123");
}

TEST(VolumeCycle, ScanRefusesAVolumeItHasRead) {
  TempDir dir;
  SaveVolumeCycle(dir);
  int blocks = 0;
  // A runtime_error is not an EBackupFile, so a scan that goes round fails the expectation instead
  // of hanging. The limit is far above the three blocks the volumes hold.
  const auto stop = [&](std::int64_t, std::int32_t) {
    if (++blocks > 100) throw std::runtime_error("the scan goes round the volumes");
  };
  EXPECT_THROW(backup::ScanArchive(dir.Path("x.0"), stop), backup::EBackupFile);
}

// ---- malformed volume chains ------------------------------------------------

struct ChainCase {
  // Becomes part of the test's name, so it is limited to letters, digits and underscores.
  std::string name;
  std::function<void(const TempDir&)> save;  // x.0 and what follows it
};

std::vector<ChainCase> ChainCases() {
  return {
      {"marker_before_any_entry",
       [](const TempDir& dir) {
         // The marker follows the header directly, so there is no entry whose data the next volume
         // could continue. That volume exists and is well formed, which leaves the marker's
         // position as the reason for the refusal.
         ArchiveBytes().Header("T", 3).Marker("002").Save(dir.Path("x.0"));
         ArchiveBytes().File("C:\\a.txt", "abc", kDate).End().Save(dir.Path("x.002"));
       }},
      {"marker_naming_a_volume_read_already", SaveVolumeCycle},
      {"marker_with_non_digits",
       [](const TempDir& dir) {
         // The suffix has the usual three characters, and a lenient number parser could read it as
         // 2.
         ArchiveBytes()
             .Header("T", 3)
             .Entry("C:\\a.txt", kDate)
             .Data("1")
             .Marker("0x2")
             .Save(dir.Path("x.0"));
         // A file with exactly that suffix exists, so the refusal cannot come from a volume that
         // was not found.
         ArchiveBytes().Data("2").End().Save(dir.Path("x.0x2"));
       }},
  };
}

class VolumeChainTest : public ::testing::TestWithParam<std::tuple<ChainCase, unsigned>> {};

// Restore and scan read volumes through one walk: both refuse the chain with
// the same error, on one thread or several.
TEST_P(VolumeChainTest, RestoreAndScanRefuseItAlike) {
  const auto& [chain, threads] = GetParam();
  TempDir dir;
  chain.save(dir);
  // Turns the ending of a run into text, so that both readers can be compared by message. A
  // foreign exception gets a prefix and cannot pass for the right one even with the same wording.
  auto failure = [](auto run) -> std::string {
    try {
      run();
    } catch (const backup::EBackupFile& e) {
      return e.what();
    } catch (const std::exception& e) {
      return std::string("another exception: ") + e.what();
    }
    return "no exception";
  };
  FakeUi ui;
  backup::TBackupFile archive(ui);
  archive.SetThreads(threads);
  // Leaves the flag as it comes, which lets the restore go on to the next volume.
  archive.OnNeedDisk = [](backup::TBackupFile&, std::uint16_t, bool&) {};
  const std::string restore = failure([&] { archive.Restore(dir.Path("x.0"), dir.Path("out")); });
  const std::string scan = failure([&] { backup::ScanArchive(dir.Path("x.0"), {}, threads); });
  EXPECT_EQ(restore, "Invalid archive type");
  EXPECT_EQ(scan, "Invalid archive type");
}

// Three chains with one and two threads make six rows, named like
// "marker_with_non_digits_threads_2".
INSTANTIATE_TEST_SUITE_P(Chains, VolumeChainTest,
                         ::testing::Combine(::testing::ValuesIn(ChainCases()),
                                            ::testing::Values(1u, 2u)),
                         [](const ::testing::TestParamInfo<std::tuple<ChainCase, unsigned>>& row) {
                           return std::get<0>(row.param).name + "_threads_" +
                                  std::to_string(std::get<1>(row.param));
                         });

// ---- sources that deliver a few bytes per read ----------------------------

// A memory stream whose Read hands out at most `step` bytes per call, as
// pipes and network streams do.
class TrickleStream : public backup::TStream {
 public:
  // The step must be at least 1: with 0 every read would return nothing and look like the end of
  // the data.
  TrickleStream(const std::string& bytes, std::size_t step)
      : inner_(std::vector<std::uint8_t>(bytes.begin(), bytes.end())), step_(step) {}

  std::size_t Read(void* buffer, std::size_t count) override {
    // A short count here does not mean the end; a caller has to ask again until it has enough or
    // gets 0.
    return inner_.Read(buffer, std::min(count, step_));
  }
  std::size_t Write(const void* buffer, std::size_t count) override {
    return inner_.Write(buffer, count);
  }
  // Seeking is passed on without a limit, so positions are those of the full data.
  std::int64_t Seek(std::int64_t offset, backup::TSeekOrigin origin) override {
    return inner_.Seek(offset, origin);
  }

 private:
  backup::TMemoryStream inner_;
  std::size_t step_;
};

class ShortReadTest : public ::testing::TestWithParam<std::size_t> {};

TEST_P(ShortReadTest, RestoreFileDataReadsUntilItHasEnough) {
  const std::string compressed = TextBytes(5000);
  const std::string stored = RandomBytes(3000, 2);
  const std::string data =
      ArchiveBytes().Signature().Compressed(compressed).Stored(stored).EndData().Bytes();
  // Bytes behind the data. A reader that fetched more than it needed would leave the position
  // beyond data.size().
  const std::string after = "next";
  FakeUi ui;
  backup::TBackupFile archive(ui);

  TrickleStream source(data + after, GetParam());
  backup::TMemoryStream target;
  archive.RestoreFileData(source, &target, true);
  const std::vector<std::uint8_t>& written = target.Bytes();
  EXPECT_EQ(std::string(written.begin(), written.end()), compressed + stored);
  EXPECT_EQ(source.Position(), static_cast<std::int64_t>(data.size()));

  // A second stream from the start, because the first has been read. Without a target the blocks
  // are passed over, yet the position must end at the same byte, as the next entry begins there.
  TrickleStream skipped(data + after, GetParam());
  archive.RestoreFileData(skipped, nullptr, false);
  EXPECT_EQ(skipped.Position(), static_cast<std::int64_t>(data.size()));
}

TEST_P(ShortReadTest, DataThatEndsEarlyStillFails) {
  const std::string data = ArchiveBytes().Signature().Stored(RandomBytes(100, 3)).EndData().Bytes();
  FakeUi ui;
  backup::TBackupFile archive(ui);
  // Takes away half of the four-byte end record. The content is complete by then, so the reader
  // has to insist on the closing zero as well and tell a short read from the end of the data.
  TrickleStream source(data.substr(0, data.size() - 2), GetParam());
  backup::TMemoryStream target;
  EXPECT_THROW(archive.RestoreFileData(source, &target, true), backup::EReadError);
}

// With step 1 even a four-byte field arrives in pieces. With step 7 such a field comes whole and
// longer reads are split.
INSTANTIATE_TEST_SUITE_P(Steps, ShortReadTest, ::testing::Values(1, 7));

}  // namespace
