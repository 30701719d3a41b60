// What setuparc reads of a release it reads from plain files only and to a
// bound: a FIFO or a device at a name cannot hold a read, a link is not
// followed, and a file larger than its bound is refused.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <functional>
#include <string>
#include <tuple>

#include "backup/exceptions.h"
#include "case_name.h"
#include "test_support.h"
#include "tools/setuparc/distribution.h"
#include "tools/setuparc/sha256.h"
#include "tools/setuparc/whole_file.h"

namespace {

using testing_support::TempDir;

// One of setuparc's readers of a release file: what it says of `name` in
// `dir`, its error's text when it fails.
struct Reader {
  std::string name;
  std::function<std::string(const TempDir& dir, const std::string& name)> read;
};

template <typename Read>
std::string ErrorOf(const Read& read) {
  try {
    read();
  } catch (const backup::Exception& e) {
    return e.what();
  }
  return "(read without an error)";
}

const Reader kReaders[] = {
    {"WholeFile",
     [](const TempDir& dir, const std::string& name) {
       return ErrorOf([&] { setuparc::ReadWholeFile(dir.Path(name), 1 << 20); });
     }},
    {"Sha256",
     [](const TempDir& dir, const std::string& name) {
       return ErrorOf([&] { setuparc::FileSha256Hex(dir.Path(name)); });
     }},
    {"FolderSums",
     [](const TempDir& dir, const std::string& name) {
       return ErrorOf([&] { setuparc::TFolderSums(dir.Path()).Of(name); });
     }},
    {"ProgramCheck",
     [](const TempDir& dir, const std::string& name) {
       return setuparc::WhyNotWindowsProgram(dir.Path(name));
     }},
};

// A name that is not a plain file; false when this system makes no such thing.
struct NotPlain {
  std::string name;
  std::function<bool(const TempDir& dir, const std::string& name)> make;
  std::string why;  // what the refusal says
};

const NotPlain kNotPlain[] = {
#ifndef _WIN32
    {"Fifo",
     [](const TempDir& dir, const std::string& name) {
       return ::mkfifo(dir.Path(name).c_str(), 0644) == 0;
     },
     "It is not a plain file"},
    {"LinkToDevZero",
     [](const TempDir& dir, const std::string& name) {
       return testing_support::MakeLink("/dev/zero", dir.Path(name), false);
     },
     "symbolic link"},
#endif
    {"LinkToPlainFile",
     [](const TempDir& dir, const std::string& name) {
       testing_support::WriteFileBytes(dir.Path("plain.txt"), std::string("Tam paket\r\n"));
       return testing_support::MakeLink(dir.Path("plain.txt"), dir.Path(name), false);
     },
     "symbolic link"},
};

class PlainFileReadTest : public ::testing::TestWithParam<std::tuple<Reader, NotPlain>> {};

// Refused at once, naming the file: a read that waited on the FIFO or read
// /dev/zero would never end, and the test with it.
TEST_P(PlainFileReadTest, RefusesAnythingButAPlainFileNamingIt) {
  const auto& [reader, kind] = GetParam();
  TempDir dir;
  if (!kind.make(dir, "setup.txt")) GTEST_SKIP() << "this system makes no " << kind.name;
  const std::string message = reader.read(dir, "setup.txt");
  EXPECT_NE(message.find("\"" + dir.Path("setup.txt") + "\""), std::string::npos) << message;
  EXPECT_NE(message.find(kind.why), std::string::npos) << message;
}

INSTANTIATE_TEST_SUITE_P(Readers, PlainFileReadTest,
                         ::testing::Combine(::testing::ValuesIn(kReaders),
                                            ::testing::ValuesIn(kNotPlain)),
                         [](const ::testing::TestParamInfo<std::tuple<Reader, NotPlain>>& row) {
                           return std::get<0>(row.param).name + "_" + std::get<1>(row.param).name;
                         });

struct BoundCase {
  std::string name;
  std::size_t size;
  bool read;
};

class WholeFileBoundTest : public ::testing::TestWithParam<BoundCase> {};

TEST_P(WholeFileBoundTest, ReadsUpToTheBoundAndNoFurther) {
  constexpr std::size_t kBound = 70000;  // more than one read's 64 KiB
  const BoundCase& c = GetParam();
  TempDir dir;
  testing_support::WriteFileBytes(dir.Path("SHA256SUMS"), std::string(c.size, 'x'));
  if (c.read) {
    EXPECT_EQ(setuparc::ReadWholeFile(dir.Path("SHA256SUMS"), kBound).size(), c.size);
  } else {
    EXPECT_EQ(ErrorOf([&] { setuparc::ReadWholeFile(dir.Path("SHA256SUMS"), kBound); }),
              "\"" + dir.Path("SHA256SUMS") + "\" is larger than 70000 bytes");
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, WholeFileBoundTest,
                         ::testing::Values(BoundCase{"Empty", 0, true},
                                           BoundCase{"AtTheBound", 70000, true},
                                           BoundCase{"OneByteMore", 70001, false},
                                           BoundCase{"FarLarger", 10 << 20, false}),
                         testing_support::CaseName());

}  // namespace
