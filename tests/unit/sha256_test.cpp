// SHA-256 against the published test vectors and the system's sha256sum.
#include "tools/setuparc/sha256.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "backup/exceptions.h"
#include "case_name.h"
#include "test_support.h"

namespace {

using testing_support::TempDir;

// 'a' to 'z' over and over: messages of any length around the block edges.
std::string Alphabet(std::size_t size) {
  std::string text(size, ' ');
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + i % 26);
  return text;
}

struct HashCase {
  std::string name;
  std::string message;
  std::string digest;
};

void PrintTo(const HashCase& c, std::ostream* os) { *os << c.name; }

class Sha256Test : public ::testing::TestWithParam<HashCase> {};

TEST_P(Sha256Test, WholeMessage) {
  EXPECT_EQ(setuparc::Sha256Hex(GetParam().message), GetParam().digest);
}

// The same digest whatever pieces the bytes arrive in, pieces that straddle
// the 64-byte blocks included, by the processor's SHA instructions (where
// this one has them) and by the plain loop.
TEST_P(Sha256Test, MessageInPieces) {
  const std::string& message = GetParam().message;
  for (const auto engine : {core::TSha256::TEngine::Best, core::TSha256::TEngine::Plain})
    for (std::size_t piece : {1, 7, 55, 64, 65, 1000}) {
      setuparc::TSha256 hash(engine);
      for (std::size_t at = 0; at < message.size(); at += piece) {
        hash.Update(message.data() + at, std::min(piece, message.size() - at));
      }
      const auto digest = hash.Final();
      static const char kDigits[] = "0123456789abcdef";
      std::string hex;
      for (std::uint8_t byte : digest) {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 15];
      }
      EXPECT_EQ(hex, GetParam().digest)
          << "pieces of " << piece
          << (engine == core::TSha256::TEngine::Plain ? ", plain loop" : "");
    }
}

// The published vectors (FIPS 180-4 examples, NIST's one million 'a'), then
// lengths around the padding edges: up to 55 bytes the length fits in the
// last block, from 56 it needs one more. Those digests come from sha256sum.
INSTANTIATE_TEST_SUITE_P(
    Vectors, Sha256Test,
    ::testing::Values(
        HashCase{"Empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        HashCase{"Abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        HashCase{"Bits448", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
                 "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        HashCase{"Bits896",
                 "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqk"
                 "lmnopqrlmnopqrsmnopqrstnopqrstu",
                 "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        HashCase{"MillionA", std::string(1000000, 'a'),
                 "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        HashCase{"Length55", Alphabet(55),
                 "595615dbe4f0f407ae397d08b4c2cb870cb9b0e11937416f950c5160acf9c005"},
        HashCase{"Length56", Alphabet(56),
                 "784f623b787495078e93ff28a25b581df0584055a7e71d8cd90c454716b92f51"},
        HashCase{"Length57", Alphabet(57),
                 "808f0738aa4401bdee842e5a15a7baad5809f976d8eb6f9bd2683cebd2e8d671"},
        HashCase{"Length63", Alphabet(63),
                 "5ca3e1ef5207490eac01a795e5cc94d59582a5118bf9534665c8668d87aa647c"},
        HashCase{"Length64", Alphabet(64),
                 "2fcd5a0d60e4c941381fcc4e00a4bf8be422c3ddfafb93c809e8d1e2bfffae8e"},
        HashCase{"Length65", Alphabet(65),
                 "1b3cd1877ab2f2f19f7be001722554f336cb799df0329de0bb4c118dc6abc06d"},
        HashCase{"Length119", Alphabet(119),
                 "faef67da856d6fd9c8d12f9ed0a4fefd3cf0ce085ab43e2907418d457e3c354b"},
        HashCase{"Length120", Alphabet(120),
                 "c9512b08619c19fbb503c7da6b46ef20301e5f7a7a5f43989182398536f5c5c8"}),
    testing_support::CaseName());

// More than one read's worth of bytes; the digest is sha256sum's.
TEST(FileSha256, HashesTheWholeFile) {
  TempDir dir;
  std::string bytes(200000, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7 + 3) & 0xff);
  testing_support::WriteFileBytes(dir.Path("setup.1"), bytes);
  EXPECT_EQ(setuparc::FileSha256Hex(dir.Path("setup.1")),
            "ec0ebf98b6f2954bf0f7b839402b1ba245996c39d18e155414e91a2b4353c157");
}

// A missing file cannot be opened; a folder cannot be opened (Windows) or
// read (POSIX). Either way the message names it.
TEST(FileSha256, FailuresNameTheFile) {
  TempDir dir;
  for (const std::string& path : {dir.Path("missing.exe"), dir.Path()}) {
    try {
      setuparc::FileSha256Hex(path);
      ADD_FAILURE() << "no error for " << path;
    } catch (const backup::EStreamError& e) {
      EXPECT_NE(std::string(e.what()).find("\"" + path + "\""), std::string::npos) << e.what();
    }
  }
  EXPECT_THROW(setuparc::FileSha256Hex(dir.Path("missing.exe")), backup::EFOpenError);
}

// A folder's sums: each file read once, and a file read whole already summed
// from the bytes read, whatever its name holds when asked.
TEST(FolderSums, EachFileIsReadOnce) {
  TempDir dir;
  testing_support::WriteFileBytes(dir.Path("setup.txt"), std::string("on disk"));
  testing_support::WriteFileBytes(dir.Path("setup.0"), std::string("abc"));
  testing_support::WriteFileBytes(dir.Path("setup.exe"), std::string("MZ"));
  setuparc::TFolderSums sums(dir.Path());
  sums.Read("setup.txt", "as read");
  sums.Unreadable("setup.exe", "setup.exe is larger than it may be");

  EXPECT_EQ(sums.Of("setup.txt"), setuparc::Sha256Hex("as read"));
  EXPECT_EQ(sums.Of("setup.0"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  testing_support::WriteFileBytes(dir.Path("setup.0"), std::string("changed"));
  EXPECT_EQ(sums.Of("setup.0"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  try {
    sums.Of("setup.exe");
    ADD_FAILURE() << "setup.exe was read again";
  } catch (const backup::EReadError& e) {
    EXPECT_STREQ(e.what(), "setup.exe is larger than it may be");
  }
  EXPECT_THROW(sums.Of("setup.1"), backup::EFOpenError);
}

}  // namespace
