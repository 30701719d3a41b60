// Backup on several threads: the same archive, byte for byte, the same
// progress events, and a cancel or a failing file met at the same place as
// on one thread.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "backup/backup.h"
#include "case_name.h"
#include "test_support.h"

namespace {

using namespace testing_support;

// Files that cross block, file and volume boundaries: empty, one byte, an
// exact block, two, and one byte more, many small ones, text and random
// bytes.
std::vector<backup::TBackupItem> MakeSources(const TempDir& dir) {
  std::vector<std::pair<std::string, std::string>> files = {{"a.txt", TextBytes(40000)},
                                                            {"b.bin", RandomBytes(20000, 5)},
                                                            {"empty", ""},
                                                            {"one", "x"},
                                                            {"block.txt", TextBytes(16384)},
                                                            {"d.txt", TextBytes(100000)},
                                                            {"e.txt", TextBytes(32768)},
                                                            {"f.bin", RandomBytes(32769, 7)}};
  for (int i = 0; i < 20; ++i) {
    files.emplace_back("small" + std::to_string(i), TextBytes(50 + 97 * i));
  }
  std::vector<backup::TBackupItem> items;
  for (const auto& [name, content] : files) {
    WriteFileBytes(dir.Path("src/" + name), content);
    items.push_back({dir.Path("src/" + name), "C:\\src\\" + name});
  }
  return items;
}

struct PackOutcome {
  bool result = false;
  std::string error;  // what Backup threw
  std::vector<std::string> volumes;
  std::vector<std::string> progress;  // "file percent" per event
};

// on_progress may act on the files or cancel; it gets the event's number.
PackOutcome Pack(const TempDir& dir, const std::vector<backup::TBackupItem>& items,
                 backup::TCompressionLevel level, std::int32_t max_size, unsigned threads,
                 const std::function<void(int, bool&)>& on_progress = {},
                 bool follow_links = true) {
  const std::string folder = "arc" + std::to_string(threads);
  fs::create_directories(U8Path(dir.Path(folder)));
  FakeUi ui;
  backup::TBackupFile writer(ui);
  writer.SetBackupTitle("T");
  writer.SetCompressionLevel(level);
  writer.SetMaxSize(max_size);
  writer.SetThreads(threads);
  writer.SetFollowSourceLinks(follow_links);
  PackOutcome outcome;
  writer.OnProgress = [&](backup::TBackupFile&, const std::string& name,
                          backup::TPercentage percent, bool& go_on) {
    outcome.progress.push_back(name + " " + std::to_string(percent));
    if (on_progress) on_progress(static_cast<int>(outcome.progress.size()), go_on);
  };
  try {
    outcome.result = writer.Backup(items, dir.Path(folder + "/x.0"));
  } catch (const std::exception& e) {
    outcome.error = e.what();
  }
  for (const std::string& volume : ListFiles(dir.Path(folder))) {
    outcome.volumes.push_back(volume + ": " + ReadFileBytes(dir.Path(folder + "/" + volume)));
  }
  return outcome;
}

// ---- the same archive whatever the thread count ---------------------------

using SameArchiveParam = std::tuple<std::int32_t, backup::TCompressionLevel, unsigned>;

class SameArchiveTest : public ::testing::TestWithParam<SameArchiveParam> {};

TEST_P(SameArchiveTest, ThreadsWriteTheBytesOneThreadWrites) {
  const auto [max_size, level, threads] = GetParam();
  TempDir dir;
  const std::vector<backup::TBackupItem> items = MakeSources(dir);
  const PackOutcome one = Pack(dir, items, level, max_size, 1);
  const PackOutcome many = Pack(dir, items, level, max_size, threads);
  ASSERT_TRUE(one.result) << one.error;
  ASSERT_TRUE(many.result) << many.error;
  ASSERT_EQ(one.volumes.size(), many.volumes.size());
  for (std::size_t i = 0; i < one.volumes.size(); ++i) {
    EXPECT_TRUE(one.volumes[i] == many.volumes[i]) << "volume " << i + 1 << " differs";
  }
  EXPECT_EQ(one.progress, many.progress);
  if (max_size > 0 && max_size < 20000) {
    EXPECT_GT(one.volumes.size(), 2u) << "the table wants volume breaks";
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
  return "Unknown";
}

std::string SameArchiveName(const ::testing::TestParamInfo<SameArchiveParam>& row) {
  const unsigned threads = std::get<2>(row.param);
  return "Volume" + std::to_string(std::get<0>(row.param)) + LevelName(std::get<1>(row.param)) +
         (threads == 0 ? std::string("AllCores") : "Threads" + std::to_string(threads));
}

INSTANTIATE_TEST_SUITE_P(Volumes, SameArchiveTest,
                         ::testing::Combine(::testing::Values(0, 300, 5000, 20000, 70000),
                                            ::testing::Values(backup::clNone, backup::clFastest,
                                                              backup::clDefault, backup::clMax),
                                            ::testing::Values(0u, 2u, 4u)),
                         SameArchiveName);

// ---- a cancel or a failing file, met in order ------------------------------

struct InterruptCase {
  const char* name;
  // Done at the first progress event, to the second file (beyond what four
  // threads read ahead) or to the run.
  std::function<void(const TempDir&, bool&)> act;
  std::string error;                // part of the message Backup throws; empty: returns false
  std::size_t second_size = 30000;  // bytes of the second file when it is measured
  // Progress events before the error: the first file's 40 blocks, and the
  // blocks of the second read before the change shows.
  std::size_t events = 40;
};

// Rewrites the second file with size bytes.
std::function<void(const TempDir&, bool&)> ResizeSecond(std::size_t size) {
  return [size](const TempDir& dir, bool&) {
    WriteFileBytes(dir.Path("src/second ğ.txt"), TextBytes(size));
  };
}

using InterruptParam = std::tuple<InterruptCase, unsigned>;

class InterruptTest : public ::testing::TestWithParam<InterruptParam> {};

TEST_P(InterruptTest, StopsWhereOneThreadStopsAndLeavesNoVolume) {
  // Named, not bound: a lambda below captures it, which structured bindings
  // allow only from C++20.
  const auto& c = std::get<0>(GetParam());
  const unsigned threads = std::get<1>(GetParam());
  TempDir dir;
  // The first file has 40 blocks, more than the blocks read ahead.
  WriteFileBytes(dir.Path("src/big.txt"), TextBytes(40 * 16384));
  WriteFileBytes(dir.Path("src/second ğ.txt"), TextBytes(c.second_size));
  const std::vector<backup::TBackupItem> items = {{dir.Path("src/big.txt"), "C:\\big.txt"},
                                                  {dir.Path("src/second ğ.txt"), "C:\\second.txt"}};
  const PackOutcome outcome =
      Pack(dir, items, backup::clDefault, 200000, threads, [&](int event, bool& go_on) {
        if (event == 1) c.act(dir, go_on);
      });
  EXPECT_FALSE(outcome.result);
  if (c.error.empty()) {
    EXPECT_EQ(outcome.error, "");
    EXPECT_EQ(outcome.progress.size(), 1u) << "progress went on after the cancel";
  } else {
    EXPECT_NE(outcome.error.find(c.error), std::string::npos) << outcome.error;
    EXPECT_NE(outcome.error.find(dir.Path("src/second ğ.txt")), std::string::npos) << outcome.error;
    EXPECT_EQ(outcome.progress.size(), c.events);
  }
  EXPECT_EQ(outcome.volumes, std::vector<std::string>{});
}

std::string InterruptName(const ::testing::TestParamInfo<InterruptParam>& row) {
  return std::string(std::get<0>(row.param).name) + "Threads" +
         std::to_string(std::get<1>(row.param));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InterruptTest,
    ::testing::Combine(
        ::testing::Values(
            InterruptCase{"Cancel", [](const TempDir&, bool& go_on) { go_on = false; }, ""},
            InterruptCase{
                "SecondFileRemoved",
                [](const TempDir& dir, bool&) { fs::remove(U8Path(dir.Path("src/second ğ.txt"))); },
                "Cannot open file"},
            InterruptCase{"SecondFileShrunk", ResizeSecond(10000), "changed while it was packed"},
            // One byte more than measured, after a part block,
            // after whole blocks, and after none.
            InterruptCase{"SecondFileGrown", ResizeSecond(30001), "changed while it was packed",
                          30000, 41},
            InterruptCase{"SecondFileOfWholeBlocksGrown", ResizeSecond(32769),
                          "changed while it was packed", 32768, 41},
            InterruptCase{"EmptySecondFileGrown", ResizeSecond(1), "changed while it was packed",
                          0}),
        ::testing::Values(1u, 4u)),
    InterruptName);

// ---- failures met by workers, named in the files' order -------------------

// Many small files are measured, read and deflated in batches on the
// workers. Whichever file a worker fails on first, the run names the first
// failing file in order, with the text one thread gives, and leaves nothing.

std::string FileName(std::size_t i) { return "f" + std::to_string(i) + ".txt"; }

// What is wrong with a file before the run starts.
enum class Fault { Missing, Link, BadName };

struct MeasureCase {
  const char* name;
  std::vector<std::pair<std::size_t, Fault>> faults;  // of 300 small files
  std::size_t named;                                  // the file the error names
  std::string error;                                  // part of the message
};

class MeasureFailureTest : public ::testing::TestWithParam<std::tuple<MeasureCase, unsigned>> {};

TEST_P(MeasureFailureTest, NamesTheFirstFailingFileAsOneThreadDoes) {
  const MeasureCase& c = std::get<0>(GetParam());
  const unsigned threads = std::get<1>(GetParam());
  TempDir dir;
  std::vector<backup::TBackupItem> items;
  for (std::size_t i = 0; i < 300; ++i) {
    WriteFileBytes(dir.Path("src/" + FileName(i)), TextBytes(100 + i));
    items.push_back({dir.Path("src/" + FileName(i)), "C:\\" + FileName(i)});
  }
  for (const auto& [i, fault] : c.faults) {
    const std::string path = dir.Path("src/" + FileName(i));
    if (fault == Fault::Missing) fs::remove(U8Path(path));
    if (fault == Fault::BadName) items[i].StoredName = "C:\\\xe4\xb8\xad" + FileName(i);
    if (fault == Fault::Link) {
      fs::rename(U8Path(path), U8Path(path + ".target"));
      if (!MakeLink(path + ".target", path, false)) GTEST_SKIP() << "no symbolic links here";
    }
  }
  const PackOutcome one = Pack(dir, items, backup::clDefault, 0, 1, {}, false);
  const PackOutcome many = Pack(dir, items, backup::clDefault, 0, threads, {}, false);
  // A bad name is named as given; any other fault by the file's path.
  bool bad_name = false;
  for (const auto& [i, fault] : c.faults) bad_name |= i == c.named && fault == Fault::BadName;
  const std::string named =
      bad_name ? items[c.named].StoredName : dir.Path("src/" + FileName(c.named));
  EXPECT_NE(one.error.find(c.error), std::string::npos) << one.error;
  EXPECT_NE(one.error.find(named), std::string::npos) << one.error;
  EXPECT_EQ(many.error, one.error);
  EXPECT_EQ(many.volumes, std::vector<std::string>{});
  EXPECT_EQ(many.progress, std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MeasureFailureTest,
    ::testing::Combine(::testing::Values(
                           MeasureCase{
                               "OneMissing", {{250, Fault::Missing}}, 250, "Cannot open file"},
                           MeasureCase{"TwoMissingInOneBatch",
                                       {{5, Fault::Missing}, {7, Fault::Missing}},
                                       5,
                                       "Cannot open file"},
                           // Measured in batches of many files: the later batch may finish first.
                           MeasureCase{"MissingHereAndInALaterBatch",
                                       {{10, Fault::Missing}, {290, Fault::Missing}},
                                       10,
                                       "Cannot open file"},
                           MeasureCase{"LinkBeforeMissing",
                                       {{6, Fault::Link}, {9, Fault::Missing}},
                                       6,
                                       "followed only when asked"},
                           MeasureCase{"BadNameBeforeMissing",
                                       {{3, Fault::BadName}, {4, Fault::Missing}},
                                       3,
                                       "Windows-1254"},
                           MeasureCase{"MissingBeforeBadName",
                                       {{3, Fault::Missing}, {4, Fault::BadName}},
                                       3,
                                       "Cannot open file"}),
                       ::testing::Values(0u, 2u, 4u)),
    [](const ::testing::TestParamInfo<std::tuple<MeasureCase, unsigned>>& row) {
      const unsigned threads = std::get<1>(row.param);
      return std::string(std::get<0>(row.param).name) +
             (threads == 0 ? std::string("AllCores") : "Threads" + std::to_string(threads));
    });

// Files changed or removed once the run has begun, past what the workers
// have read by the first progress event: big.txt's 40 blocks come first.
// Then three small files that one worker reads in a batch, and a larger
// one that the writer's thread reads itself.
struct ReadCase {
  const char* name;
  std::vector<std::pair<const char*, std::size_t>> resized;  // new sizes
  std::vector<const char*> removed;
  const char* named;
  std::string error;
  std::size_t events;  // progress events before the error
};

class ReadFailureTest : public ::testing::TestWithParam<std::tuple<ReadCase, unsigned>> {};

TEST_P(ReadFailureTest, NamesTheFirstFailingFileInOrder) {
  const ReadCase& c = std::get<0>(GetParam());
  const unsigned threads = std::get<1>(GetParam());
  TempDir dir;
  const std::vector<std::pair<std::string, std::size_t>> files = {{"big.txt", 40 * 16384},
                                                                  {"s1.txt", 3000},
                                                                  {"s2.txt", 3000},
                                                                  {"s3.txt", 3000},
                                                                  {"l4.txt", 40000}};
  std::vector<backup::TBackupItem> items;
  for (const auto& [name, size] : files) {
    WriteFileBytes(dir.Path("src/" + name), TextBytes(size));
    items.push_back({dir.Path("src/" + name), "C:\\" + name});
  }
  const PackOutcome outcome =
      Pack(dir, items, backup::clDefault, 0, threads, [&](int event, bool&) {
        if (event != 1) return;
        for (const auto& [name, size] : c.resized) {
          WriteFileBytes(dir.Path(std::string("src/") + name), TextBytes(size));
        }
        for (const char* name : c.removed) fs::remove(U8Path(dir.Path(std::string("src/") + name)));
      });
  EXPECT_FALSE(outcome.result);
  EXPECT_NE(outcome.error.find(c.error), std::string::npos) << outcome.error;
  EXPECT_NE(outcome.error.find(dir.Path(std::string("src/") + c.named)), std::string::npos)
      << outcome.error;
  EXPECT_EQ(outcome.progress.size(), c.events);
  EXPECT_EQ(outcome.volumes, std::vector<std::string>{});
}

constexpr const char* kChanged = "changed while it was packed";

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadFailureTest,
    ::testing::Combine(
        ::testing::Values(
            // s1 is read fine in the batch that fails on s2.
            ReadCase{"SecondOfABatchShrunk", {{"s2.txt", 1000}}, {}, "s2.txt", kChanged, 41},
            ReadCase{"SecondOfABatchGrown", {{"s2.txt", 3001}}, {}, "s2.txt", kChanged, 41},
            ReadCase{"SecondOfABatchRemoved", {}, {"s2.txt"}, "s2.txt", "Cannot open file", 41},
            ReadCase{"LastOfABatchRemovedBeforeALargerFileShrunk",
                     {{"l4.txt", 20000}},
                     {"s3.txt"},
                     "s3.txt",
                     "Cannot open file",
                     42},
            ReadCase{"FirstOfABatchGrownBeforeOneRemoved",
                     {{"s1.txt", 3001}},
                     {"s3.txt"},
                     "s1.txt",
                     kChanged,
                     40},
            // After the batch, on the writer's thread: two of its three blocks.
            ReadCase{"LargerFileShrunkAfterAGoodBatch",
                     {{"l4.txt", 39999}},
                     {},
                     "l4.txt",
                     kChanged,
                     45}),
        ::testing::Values(1u, 2u, 4u)),
    [](const ::testing::TestParamInfo<std::tuple<ReadCase, unsigned>>& row) {
      return std::string(std::get<0>(row.param).name) + "Threads" +
             std::to_string(std::get<1>(row.param));
    });

}  // namespace
