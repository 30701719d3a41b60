// Restoring with blocks inflated ahead on several threads leaves the same
// files and dates, makes the same calls in the same order and fails at the
// same place as restoring on the calling thread alone, sound archives and
// damaged ones alike.
#include <gtest/gtest.h>

#include <exception>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "backup/archive_scan.h"
#include "backup/backup.h"
#include "case_name.h"
#include "test_support.h"

namespace {

using testing_support::ArchiveBytes;
using testing_support::FakeUi;
using testing_support::TempDir;
using testing_support::TextBytes;

// Runs the same damaged, cancelled and sound archives through the engine with different thread
// counts and compares what can be observed. Cases() supplies recipes that write an archive into a
// test's folder; Restore() runs one and records handler calls, remaining files and the ending in
// an Observed. The run on one thread is the reference, so no case states an expected result of its
// own. The scan test at the end puts the same archives through ScanArchive and compares summaries
// or exception texts in the same way.
const std::int32_t kDate = testing_support::PackedDate(2004, 1, 1, 12, 0, 0);

// A zlib stream whose deflate data is damaged after its start.
std::string DamagedStream() { return std::string("\x78\x9c\x4b\x4c\xff\xff\xff\xff\x00", 9); }

// A zlib stream of more content than one block may hold.
std::string OversizedStream() {
  // Compressed writes a four-byte length before the stream; substr(4) drops it, and the caller
  // writes the length itself. Repeated letters shrink to very little, so the stored block is small
  // and the excess appears only on inflating.
  return ArchiveBytes().Compressed(std::string(20000, 'z')).Bytes().substr(4);
}

// Several blocks of one file: compressed, stored, compressed.
ArchiveBytes& ManyBlocks(ArchiveBytes& bytes, const std::string& name) {
  // Leaves the file's data open: the caller adds EndData, or first appends a damaged or cut-off
  // block to the same file. The five blocks hold 54468 bytes, two of them a full 16384.
  return bytes.Entry(name, kDate)
      .Signature()
      .Compressed(TextBytes(16384))
      .Stored(TextBytes(9000))
      .Compressed(TextBytes(12000))
      .Compressed(TextBytes(16384))
      .Compressed(TextBytes(700));
}

// Small files of one block each, enough that blocks are read and inflated
// ahead across many file boundaries: mostly compressed, some stored, some
// empty, one skipped by the handler. damaged_at puts a damaged block there.
ArchiveBytes& SmallFiles(ArchiveBytes& bytes, const std::string& folder, int count,
                         int damaged_at = -1) {
  for (int i = 0; i < count; ++i) {
    // The file at count / 2 gets "skip" in its name, which is what the OnRestoreFile handler in
    // Restore looks for. With 400 files that is skip200.
    const std::string name = folder + (i == count / 2 ? "skip" : "f") + std::to_string(i);
    bytes.Entry(name, kDate).Signature();
    // The default of -1 matches no index, so no block is damaged unless a caller asks for it.
    if (i == damaged_at) {
      bytes.Int(static_cast<std::int32_t>(DamagedStream().size())).Raw(DamagedStream());
    } else if (i % 37 == 5) {
      // Stored blocks fall on 5, 42, 79 and so on.
      bytes.Stored(TextBytes(100 + i));
    } else if (i % 41 != 7) {
      // Sizes run from 200 to 3199 bytes; file 10 gets 200 + 530 = 730. Files 7, 48, 89 and so on
      // get no block and stay empty, except where the stored rule above has already taken the
      // index.
      bytes.Compressed(TextBytes(200 + (i * 53) % 3000));
    }
    bytes.EndData();
  }
  return bytes;
}

// The archive is made by a function because Cases() is called while tests are being registered,
// before any test has a temporary folder to write into.
struct ThreadCase {
  std::string name;
  // Writes the archive's volumes into the folder given; returns the first.
  std::function<std::string(const TempDir&)> make;
  // Progress call after which Continue is cleared; 0: never.
  int cancel_at = 0;
};

std::string OneVolume(const TempDir& dir, const ArchiveBytes& bytes) {
  bytes.Save(dir.Path("x.0"));
  return dir.Path("x.0");
}

// The totals given to Header are round figures rather than sums of the contents, so the
// percentages mean little in themselves; they just have to be the same on every thread count. A
// new case needs at least one handler call, or the test rejects it.
std::vector<ThreadCase> Cases() {
  return {
      {"sound_files_of_every_kind",
       [](const TempDir& dir) {
         ArchiveBytes bytes;
         bytes.Header("T", 200000);
         ManyBlocks(bytes, "C:\\a\\one.txt").EndData();
         bytes.File("C:\\a\\empty.txt", "", kDate)
             .Entry("C:\\b\\stored.bin", kDate)
             .Signature()
             .Stored(TextBytes(300))
             .EndData()
             .File("FILE:LIST", "list", kDate);
         ManyBlocks(bytes, "C:\\b\\two.txt").EndData().End();
         return OneVolume(dir, bytes);
       }},
      {"damaged_block_in_the_middle_of_a_file",
       [](const TempDir& dir) {
         ArchiveBytes bytes;
         bytes.Header("T", 100000);
         // Five good blocks come before the damaged one and a good one after it, so threads
         // working ahead may meet the failure while earlier blocks are still to be written.
         ManyBlocks(bytes, "C:\\a.txt")
             .Int(static_cast<std::int32_t>(DamagedStream().size()))
             .Raw(DamagedStream())
             .Compressed(TextBytes(5000))
             .EndData();
         bytes.File("C:\\b.txt", "after", kDate).End();
         return OneVolume(dir, bytes);
       }},
      {"archive_ends_inside_a_block",
       [](const TempDir& dir) {
         ArchiveBytes bytes;
         bytes.Header("T", 100000);
         // The block announces 5000 bytes and the archive ends after 5.
         ManyBlocks(bytes, "C:\\a.txt").Int(5000).Raw("short");
         return OneVolume(dir, bytes);
       }},
      {"block_larger_than_the_format_allows",
       [](const TempDir& dir) {
         ArchiveBytes bytes;
         bytes.Header("T", 100000);
         // All 20000 announced bytes are present, so the size is at fault and not the end of the
         // archive.
         ManyBlocks(bytes, "C:\\a.txt").Int(20000).Raw(std::string(20000, 'x')).EndData().End();
         return OneVolume(dir, bytes);
       }},
      {"block_that_inflates_past_its_buffer",
       [](const TempDir& dir) {
         ArchiveBytes bytes;
         bytes.Header("T", 100000);
         // The announced length is right for the stream; the block fails by its content, which is
         // 20000 bytes once inflated.
         ManyBlocks(bytes, "C:\\a.txt")
             .Int(static_cast<std::int32_t>(OversizedStream().size()))
             .Raw(OversizedStream())
             .EndData()
             .End();
         return OneVolume(dir, bytes);
       }},
      {"wrong_signature_in_a_skipped_file",
       [](const TempDir& dir) {
         ArchiveBytes bytes;
         bytes.Header("T", 100000);
         ManyBlocks(bytes, "C:\\a.txt").EndData();
         // The name makes the handler decline this file, so the case shows what a bad signature
         // does where no content is wanted.
         bytes.Entry("C:\\skip.txt", kDate).Raw("EC3").Raw(std::string(1, '\0')).End();
         return OneVolume(dir, bytes);
       }},
      {"cancelled_in_the_middle_of_a_file",
       [](const TempDir& dir) {
         ArchiveBytes bytes;
         bytes.Header("T", 100000);
         ManyBlocks(bytes, "C:\\a.txt").EndData();
         ManyBlocks(bytes, "C:\\b.txt").EndData().End();
         return OneVolume(dir, bytes);
       },
       3},
      {"file_across_two_volumes",
       [](const TempDir& dir) {
         ArchiveBytes first;
         first.Header("T", 200000);
         // The marker closes the first volume in the middle of a.txt. Its digits are the extension
         // of the next volume, x.002, which starts with a signature and goes on with the same
         // file's blocks.
         ManyBlocks(first, "C:\\a.txt").EndData().Marker("002");
         first.Save(dir.Path("x.0"));
         ArchiveBytes second;
         second.Signature().Compressed(TextBytes(16384)).Stored(TextBytes(10)).EndData();
         ManyBlocks(second, "C:\\b.txt").EndData().End();
         second.Save(dir.Path("x.002"));
         return dir.Path("x.0");
       }},
      {"many_small_files",
       [](const TempDir& dir) {
         ArchiveBytes bytes;
         bytes.Header("T", 600000);
         SmallFiles(bytes, "C:\\s\\", 400).File("FILE:LIST", "list", kDate);
         ManyBlocks(bytes, "C:\\s\\last.txt").EndData().End();
         return OneVolume(dir, bytes);
       }},
      {"damaged_block_in_a_later_small_file",
       [](const TempDir& dir) {
         ArchiveBytes bytes;
         bytes.Header("T", 600000);
         // File 170 is damaged, after the skipped file 150, so the failure lies behind many
         // finished files and one that was passed over.
         SmallFiles(bytes, "C:\\s\\", 300, 170).End();
         return OneVolume(dir, bytes);
       }},
      {"archive_ends_inside_a_record_after_small_files",
       [](const TempDir& dir) {
         ArchiveBytes bytes;
         bytes.Header("T", 600000);
         // The record announces 50 bytes but only the 8 of the cut name follow.
         SmallFiles(bytes, "C:\\s\\", 250).Int(50).Raw("C:\\s\\cut");
         return OneVolume(dir, bytes);
       }},
      {"cancelled_among_small_files",
       [](const TempDir& dir) {
         ArchiveBytes bytes;
         bytes.Header("T", 600000);
         SmallFiles(bytes, "C:\\s\\", 300).End();
         return OneVolume(dir, bytes);
       },
       137},
      {"small_files_across_two_volumes",
       [](const TempDir& dir) {
         ArchiveBytes first;
         first.Header("T", 900000);
         SmallFiles(first, "C:\\a\\", 200);
         // span.txt is the last file of the first volume and gets one more block in the second, so
         // reading ahead has to cope with a volume change between runs of small files.
         ManyBlocks(first, "C:\\a\\span.txt").EndData().Marker("002");
         first.Save(dir.Path("x.0"));
         ArchiveBytes second;
         second.Signature().Compressed(TextBytes(3000)).EndData();
         SmallFiles(second, "C:\\b\\", 200).End();
         second.Save(dir.Path("x.002"));
         return dir.Path("x.0");
       }},
      {"next_volume_missing",
       [](const TempDir& dir) {
         ArchiveBytes first;
         first.Header("T", 200000);
         ManyBlocks(first, "C:\\a.txt").EndData().Marker("002");
         // x.002 is never written, so the run has to ask for it, and the handler in Restore gives
         // up at the second request.
         first.Save(dir.Path("x.0"));
         return dir.Path("x.0");
       }},
  };
}

// Everything a restore did that anyone could see.
struct Observed {
  std::vector<std::string> calls;
  std::vector<std::string> files;  // name, content and date of each file left
  std::string ending;              // the result, or the exception that left Restore
  int messages_processed = 0;

  bool operator==(const Observed& other) const {
    return calls == other.calls && files == other.files && ending == other.ending &&
           messages_processed == other.messages_processed;
  }
};

// Sets handlers that log each call with its arguments as text, so two runs can be compared as
// plain lists. The order of the entries counts as much as their content.
Observed Restore(const ThreadCase& test, const std::string& archive_name, const std::string& dest,
                 unsigned threads) {
  FakeUi ui;
  backup::TBackupFile archive(ui);
  archive.SetThreads(threads);
  archive.SetRestoreFullPath(true);
  Observed seen;
  int progress_calls = 0;
  archive.OnProgress = [&](backup::TBackupFile&, const std::string& file, backup::TPercentage pct,
                           bool& go_on) {
    seen.calls.push_back("progress " + file + " " + std::to_string(pct));
    // The counter is raised before the comparison and so starts at 1; a cancel_at of 0 never
    // matches.
    if (++progress_calls == test.cancel_at) go_on = false;
  };
  archive.OnRestoreFile = [&](backup::TBackupFile&, std::string& file, std::int32_t date,
                              bool& restore) {
    seen.calls.push_back("restore? " + file + " " + std::to_string(date));
    if (file.find("skip") != std::string::npos) restore = false;
  };
  archive.OnFileRestored = [&](backup::TBackupFile&, std::string& file,
                               std::unique_ptr<backup::TFileStream>&) {
    // Reads the size from disk during the call, so a handler called before the file's data was
    // written would give a different entry.
    seen.calls.push_back("restored " + file + " " +
                         std::to_string(testing_support::ReadFileBytes(file).size()));
  };
  int disk_requests = 0;
  archive.OnNeedDisk = [&](backup::TBackupFile&, std::uint16_t disk, bool& go_on) {
    seen.calls.push_back("disk " + std::to_string(disk));
    // A volume still missing when asked again is given up.
    if (++disk_requests > 1) go_on = false;
  };
  archive.OnError = [&](backup::TBackupFile&, std::int32_t code, const std::string& text) {
    seen.calls.push_back("error " + std::to_string(code) + " " + text);
  };
  // An exception becomes the ending instead of leaving this function, so the files left behind by
  // a failed run are still collected and compared.
  try {
    seen.ending = archive.Restore(archive_name, dest) ? "true" : "false";
  } catch (const std::exception& e) {
    seen.ending = std::string("threw ") + e.what();
  }
  seen.messages_processed = ui.messages_processed;
  for (const std::string& file : testing_support::ListFiles(dest)) {
    const std::string path = dest + "/" + file;
    seen.files.push_back(file + " " + testing_support::ReadFileBytes(path) + " " +
                         std::to_string(testing_support::LastWriteUnixTime(path)));
  }
  return seen;
}

class ThreadedRestoreTest : public ::testing::TestWithParam<ThreadCase> {};

// Every run restores the same archive into the same folder, because the target paths are part of
// the logged calls and another folder would make them differ.
TEST_P(ThreadedRestoreTest, SameAsOnOneThread) {
  TempDir dir;
  const std::string archive_name = GetParam().make(dir);
  const std::string dest = dir.Path("out");
  const Observed alone = Restore(GetParam(), archive_name, dest, 1);
  // Guards against an empty comparison, where runs that did nothing at all would count as equal.
  ASSERT_FALSE(alone.calls.empty());
  for (const unsigned threads : {2u, 4u, 0u}) {
    // Clears what the run before left, so files from it cannot stand in for files this run failed
    // to write.
    std::filesystem::remove_all(testing_support::U8Path(dest));
    const Observed ahead = Restore(GetParam(), archive_name, dest, threads);
    // The parts are compared one by one, so a failure names the part that differs along with the
    // thread count.
    EXPECT_EQ(ahead.calls, alone.calls) << threads << " threads";
    EXPECT_EQ(ahead.files, alone.files) << threads << " threads";
    EXPECT_EQ(ahead.ending, alone.ending) << threads << " threads";
    EXPECT_EQ(ahead.messages_processed, alone.messages_processed) << threads << " threads";
  }
}

INSTANTIATE_TEST_SUITE_P(Archives, ThreadedRestoreTest, ::testing::ValuesIn(Cases()),
                         testing_support::CaseName());

// The scan that lists and tests archives agrees with itself on any thread count.
TEST(ThreadedScan, SameSummaryAndSameFailure) {
  for (const ThreadCase& test : Cases()) {
    if (test.name == "next_volume_missing") continue;  // asks for nothing; covered above
    TempDir dir;
    const std::string archive_name = test.make(dir);
    // Turns a scan into one string, either the volume count with each name and size or the text of
    // the exception, so success and failure are compared alike. No handlers take part: cancel_at
    // has no effect here, and files named "skip" are scanned like the others.
    auto scan = [&](unsigned threads) {
      try {
        const backup::TArchiveSummary summary = backup::ScanArchive(archive_name, {}, threads);
        std::string seen = std::to_string(summary.Volumes);
        for (const backup::TArchiveEntry& entry : summary.Entries) {
          seen += " " + entry.StoredName + "=" + std::to_string(entry.Size);
        }
        return seen;
      } catch (const std::exception& e) {
        return std::string("threw ") + e.what();
      }
    };
    const std::string alone = scan(1);
    EXPECT_EQ(scan(2), alone) << test.name;
    EXPECT_EQ(scan(4), alone) << test.name;
  }
}

}  // namespace
