// The block codecs: every codec inflates every payload, whole or damaged,
// to zlib's status and bytes; every codec's blocks inflate with every other.
#include "backup/block_codec.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <thread>
#include <vector>

#include "backup/strict_stream.h"
#include "case_name.h"
#include "test_support.h"

namespace {

using testing_support::RandomBytes;
using testing_support::TextBytes;

constexpr std::size_t kBlock = 16384;

std::vector<const backup::TBlockCodec*> Codecs() {
  return {
      &backup::ZlibCodec(),
#ifdef ZEMRID_HAVE_LIBDEFLATE
      &backup::LibdeflateCodec(),
#endif
  };
}

const std::uint8_t* Bytes(const std::string& text) {
  return reinterpret_cast<const std::uint8_t*>(text.data());
}

// zlib's stream of content; with split, a full flush after that many bytes
// makes a stream of several deflate blocks.
std::string ZlibStream(const std::string& content, int level = 6, std::size_t split = 0) {
  z_stream z{};
  deflateInit(&z, level);
  std::string out(compressBound(static_cast<uLong>(content.size())) + 64, '\0');
  z.next_out = reinterpret_cast<Bytef*>(&out[0]);
  z.avail_out = static_cast<uInt>(out.size());
  z.next_in = const_cast<Bytef*>(Bytes(content));
  if (split > 0) {
    z.avail_in = static_cast<uInt>(split);
    deflate(&z, Z_FULL_FLUSH);
  }
  z.avail_in = static_cast<uInt>(content.size() - split);
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

std::string Flipped(std::string bytes, std::size_t at, char mask = '\x01') {
  bytes[at] = static_cast<char>(bytes[at] ^ mask);
  return bytes;
}

// The same deflate data under another zlib header.
std::string WithHeader(const std::string& stream, const char* header) {
  return std::string(header, 2) + stream.substr(2);
}

struct TInflated {
  backup::TInflateStatus status;
  std::string written;  // the bytes the codec reported as produced
};

TInflated InflateWith(const backup::TBlockCodec& codec, const std::string& payload) {
  std::string out(kBlock, '\0');
  const backup::TInflateResult result = codec.Inflate(
      Bytes(payload), payload.size(), reinterpret_cast<std::uint8_t*>(&out[0]), out.size());
  out.resize(result.produced);
  return {result.status, out};
}

const char* StatusName(backup::TInflateStatus status) {
  switch (status) {
    case backup::TInflateStatus::Complete:
      return "Complete";
    case backup::TInflateStatus::InitFailed:
      return "InitFailed";
    case backup::TInflateStatus::Corrupt:
      return "Corrupt";
    case backup::TInflateStatus::TooLarge:
      return "TooLarge";
  }
  return "?";
}

// ---- every payload inflates to zlib's result -------------------------------

struct PayloadCase {
  const char* name;
  std::string payload;
  backup::TInflateStatus status;  // zlib's verdict
  std::size_t produced;           // what zlib wrote
  bool strict;                    // one strict dynamic block: libdeflate may take it
};

class CodecAgreementTest : public ::testing::TestWithParam<PayloadCase> {};

TEST_P(CodecAgreementTest, EveryCodecWritesWhatZlibWrites) {
  const PayloadCase& c = GetParam();
  const TInflated zlib = InflateWith(backup::ZlibCodec(), c.payload);
  EXPECT_STREQ(StatusName(zlib.status), StatusName(c.status));
  EXPECT_EQ(zlib.written.size(), c.produced);
  EXPECT_EQ(backup::IsOneStrictDynamicBlock(Bytes(c.payload), c.payload.size()), c.strict);
  for (const backup::TBlockCodec* codec : Codecs()) {
    const TInflated other = InflateWith(*codec, c.payload);
    EXPECT_STREQ(StatusName(other.status), StatusName(zlib.status)) << codec->Name();
    EXPECT_TRUE(other.written == zlib.written) << codec->Name() << " wrote " << other.written.size()
                                               << " bytes, zlib " << zlib.written.size();
  }
}

const std::string kText = TextBytes(5000);
const std::string kTextStream = ZlibStream(kText);

// A string of the bytes of a literal that may hold zeros.
template <std::size_t N>
std::string Binary(const char (&bytes)[N]) {
  return std::string(bytes, N - 1);
}

// Hand-made streams that zlib refuses but libdeflate (1.14) would decode in
// full with a matching Adler-32; and one that both read.
const std::string kLengthSymbol286InFixedBlock = Binary("\x78\x9C\x4B\x1C\x03\x00\xD9\xA8\x62\x24");
const std::string kTooManyLengthCodes = Binary(
    "\x78\x9C\xF5\xE1\x01\x04\x00\x00\x00\x80\x20\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
    "\x78\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\xF0\x00\x00"
    "\x00\xA0\x30\x01\x26\x00\xC4");
const std::string kTooManyDistanceCodes = Binary(
    "\x78\x9C\xED\xFE\x01\x04\x00\x00\x00\x80\x20\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
    "\x78\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\xF0\x00\x00"
    "\x00\x50\x00\x00\x00\x00\x03\x01\x26\x00\xC4");
// The only length code is the end of block, one bit long: zlib reads only
// the bit 0 as that code.
const std::string kLoneLengthCodeReadAsOne = Binary(
    "\x78\x9C\x05\xE1\x01\x04\x00\x00\x00\x00\x10\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
    "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x3C\x00\x00"
    "\x00\x01");
const std::string kLoneLengthCodeReadAsZero = Binary(
    "\x78\x9C\x05\xE1\x01\x04\x00\x00\x00\x00\x10\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
    "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x1C\x00\x00"
    "\x00\x01");
const std::string kEmptyDistanceCodeUsed = Binary(
    "\x78\x9C\xED\xE0\x01\x04\x00\x00\x00\x40\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
    "\x18\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x0C\x00\x00"
    "\x00\x58\x03\xCE\x01\x85");

using backup::TInflateStatus;

INSTANTIATE_TEST_SUITE_P(
    Payloads, CodecAgreementTest,
    ::testing::Values(
        PayloadCase{"Text", kTextStream, TInflateStatus::Complete, 5000, true},
        PayloadCase{"FillsTheBufferExactly", ZlibStream(TextBytes(kBlock)),
                    TInflateStatus::Complete, kBlock, true},
        PayloadCase{"OneByteMoreThanTheBuffer", ZlibStream(TextBytes(kBlock + 1)),
                    TInflateStatus::TooLarge, kBlock, true},
        PayloadCase{"BytesAfterTheStream", kTextStream + "trailing bytes", TInflateStatus::Complete,
                    5000, true},
        PayloadCase{"TwoBlocks", ZlibStream(kText, 6, 2000), TInflateStatus::Complete, 5000, false},
        PayloadCase{"FixedCodes", ZlibStream("abcabcabc"), TInflateStatus::Complete, 9, false},
        PayloadCase{"StoredInTheStream", ZlibStream(kText, 0), TInflateStatus::Complete, 5000,
                    false},
        // zlib reads a window size smaller than the distances used.
        PayloadCase{"SmallWindowInTheHeader", WithHeader(kTextStream, "\x08\x1D"),
                    TInflateStatus::Complete, 5000, true},
        PayloadCase{"WindowTooLarge", WithHeader(kTextStream, "\x88\x1C"), TInflateStatus::Corrupt,
                    0, false},
        PayloadCase{"DictionaryWanted", "\x78\xBB" + std::string(4, '\0') + kTextStream.substr(2),
                    TInflateStatus::Corrupt, 0, false},
        PayloadCase{"HeaderCheckWrong", Flipped(kTextStream, 1), TInflateStatus::Corrupt, 0, false},
        PayloadCase{"Empty", "", TInflateStatus::Corrupt, 0, false},
        PayloadCase{"EndsInTheData", kTextStream.substr(0, kTextStream.size() / 2),
                    TInflateStatus::Corrupt, 1771, true},
        PayloadCase{"EndsBeforeTheCheckSum", kTextStream.substr(0, kTextStream.size() - 4),
                    TInflateStatus::Corrupt, 5000, true},
        PayloadCase{"CheckSumWrong", Flipped(kTextStream, kTextStream.size() - 1),
                    TInflateStatus::Corrupt, 5000, true},
        PayloadCase{"DataDamaged", Flipped(kTextStream, kTextStream.size() / 2, '\x10'),
                    TInflateStatus::Corrupt, 5000, true},
        PayloadCase{"LengthSymbol286InFixedBlock", kLengthSymbol286InFixedBlock,
                    TInflateStatus::Corrupt, 1, false},
        PayloadCase{"TooManyLengthCodes", kTooManyLengthCodes, TInflateStatus::Corrupt, 0, false},
        PayloadCase{"TooManyDistanceCodes", kTooManyDistanceCodes, TInflateStatus::Corrupt, 0,
                    false},
        PayloadCase{"LoneLengthCodeReadAsOne", kLoneLengthCodeReadAsOne, TInflateStatus::Corrupt, 0,
                    false},
        PayloadCase{"LoneLengthCodeReadAsZero", kLoneLengthCodeReadAsZero, TInflateStatus::Complete,
                    0, false},
        PayloadCase{"EmptyDistanceCodeUsed", kEmptyDistanceCodeUsed, TInflateStatus::Corrupt, 1,
                    false}),
    testing_support::CaseName());

// ---- every codec's blocks inflate with every codec -------------------------

struct DeflateCase {
  const char* name;
  std::string content;
  bool shrinks;
};

class DeflateTest : public ::testing::TestWithParam<DeflateCase> {};

TEST_P(DeflateTest, EveryLevelInflatesWithEveryCodecOrIsStored) {
  const DeflateCase& c = GetParam();
  for (const backup::TBlockCodec* writer : Codecs()) {
    for (backup::TDeflateLevel level :
         {backup::TDeflateLevel::Fastest, backup::TDeflateLevel::Default,
          backup::TDeflateLevel::Max}) {
      const std::vector<std::uint8_t> packed =
          writer->Deflate(Bytes(c.content), c.content.size(), level);
      const std::string payload(packed.begin(), packed.end());
      SCOPED_TRACE(std::string(writer->Name()) + " level " +
                   std::to_string(static_cast<int>(level)));
      if (!c.shrinks) {
        EXPECT_TRUE(packed.empty()) << packed.size() << " bytes for " << c.content.size();
        continue;
      }
      ASSERT_FALSE(packed.empty());
      EXPECT_LT(packed.size(), c.content.size());
      for (const backup::TBlockCodec* reader : Codecs()) {
        const TInflated inflated = InflateWith(*reader, payload);
        EXPECT_EQ(inflated.status, backup::TInflateStatus::Complete) << reader->Name();
        EXPECT_TRUE(inflated.written == c.content) << reader->Name();
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Contents, DeflateTest,
                         ::testing::Values(DeflateCase{"Empty", "", false},
                                           DeflateCase{"OneByte", "a", false},
                                           DeflateCase{"Random", RandomBytes(kBlock, 3), false},
                                           DeflateCase{"ShortText", TextBytes(100), true},
                                           DeflateCase{"FullBlockOfText", TextBytes(kBlock), true}),
                         testing_support::CaseName());

// The codecs keep per-thread state (libdeflate's): threads working at once
// get what one thread gets.
TEST(BlockCodecThreads, ThreadsAtOnceGetWhatOneThreadGets) {
  std::vector<std::string> contents;
  for (std::size_t i = 0; i < 8; ++i) contents.push_back(TextBytes(1000 + 1500 * i));
  for (const backup::TBlockCodec* codec : Codecs()) {
    std::vector<std::vector<std::uint8_t>> expected;
    for (const std::string& content : contents) {
      expected.push_back(
          codec->Deflate(Bytes(content), content.size(), backup::TDeflateLevel::Default));
    }
    std::vector<int> mismatches(4, 0);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < mismatches.size(); ++t) {
      threads.emplace_back([&, t] {
        for (int round = 0; round < 5; ++round) {
          for (std::size_t i = 0; i < contents.size(); ++i) {
            const std::vector<std::uint8_t> packed = codec->Deflate(
                Bytes(contents[i]), contents[i].size(), backup::TDeflateLevel::Default);
            const TInflated inflated =
                InflateWith(*codec, std::string(packed.begin(), packed.end()));
            if (packed != expected[i] || inflated.written != contents[i]) ++mismatches[t];
          }
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(mismatches, std::vector<int>(4, 0)) << codec->Name();
  }
}

}  // namespace
