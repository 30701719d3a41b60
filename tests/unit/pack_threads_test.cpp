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
// exact block, many small ones, text and random bytes.
std::vector<backup::TBackupItem> MakeSources(const TempDir& dir) {
  std::vector<std::pair<std::string, std::string>> files = {{"a.txt", TextBytes(40000)},
                                                            {"b.bin", RandomBytes(20000, 5)},
                                                            {"empty", ""},
                                                            {"one", "x"},
                                                            {"block.txt", TextBytes(16384)},
                                                            {"d.txt", TextBytes(100000)}};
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
                 const std::function<void(int, bool&)>& on_progress = {}) {
  const std::string folder = "arc" + std::to_string(threads);
  fs::create_directories(U8Path(dir.Path(folder)));
  FakeUi ui;
  backup::TBackupFile writer(ui);
  writer.SetBackupTitle("T");
  writer.SetCompressionLevel(level);
  writer.SetMaxSize(max_size);
  writer.SetThreads(threads);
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
  return "Volume" + std::to_string(std::get<0>(row.param)) + LevelName(std::get<1>(row.param)) +
         "Threads" + std::to_string(std::get<2>(row.param));
}

INSTANTIATE_TEST_SUITE_P(Volumes, SameArchiveTest,
                         ::testing::Combine(::testing::Values(0, 300, 5000, 20000, 70000),
                                            ::testing::Values(backup::clNone, backup::clFastest,
                                                              backup::clDefault, backup::clMax),
                                            ::testing::Values(2u, 4u)),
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

}  // namespace
