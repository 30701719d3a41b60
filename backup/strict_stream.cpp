#include "backup/strict_stream.h"

#include <array>
#include <vector>

namespace backup {
namespace {

constexpr unsigned kMaxCodeLength = 15;
constexpr unsigned kMaxLengthCodes = 286;
constexpr unsigned kMaxDistanceCodes = 30;
constexpr unsigned kEndOfBlock = 256;
// The order in which the code length code's lengths are stored.
constexpr std::array<unsigned, 19> kCodeLengthOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                       11, 4,  12, 3, 13, 2, 14, 1, 15};

// Bits of a deflate stream, least significant first.
class TBitReader {
 public:
  TBitReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  // False when the data ends first.
  bool Read(unsigned count, unsigned& value) {
    value = 0;
    for (unsigned i = 0; i < count; ++i) {
      if (bit_ / 8 >= size_) return false;
      value |= ((data_[bit_ / 8] >> (bit_ % 8)) & 1u) << i;
      ++bit_;
    }
    return true;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t bit_ = 0;
};

// A code is complete when its codes fill the whole code space: then every
// bit sequence decodes, and zlib and libdeflate build the same code.
bool IsComplete(const std::vector<unsigned>& lengths) {
  std::array<unsigned, kMaxCodeLength + 1> count{};
  for (unsigned length : lengths) ++count[length];
  long left = 1;
  for (unsigned length = 1; length <= kMaxCodeLength; ++length) {
    left = left * 2 - count[length];
    if (left < 0) return false;
  }
  return left == 0;
}

// A canonical Huffman code, read one bit at a time: small and plain, as it
// only ever decodes the few hundred code lengths of one block header.
class THuffmanCode {
 public:
  explicit THuffmanCode(const std::vector<unsigned>& lengths) {
    for (unsigned length : lengths) ++count_[length];
    std::array<unsigned, kMaxCodeLength + 2> offset{};
    for (unsigned length = 1; length <= kMaxCodeLength; ++length) {
      offset[length + 1] = offset[length] + count_[length];
    }
    symbols_.resize(lengths.size());
    for (unsigned symbol = 0; symbol < lengths.size(); ++symbol) {
      if (lengths[symbol] != 0) symbols_[offset[lengths[symbol]]++] = symbol;
    }
  }

  bool Decode(TBitReader& in, unsigned& symbol) const {
    unsigned code = 0;   // the bits read so far
    unsigned first = 0;  // the first code of the current length
    unsigned index = 0;  // its place in symbols_
    for (unsigned length = 1; length <= kMaxCodeLength; ++length) {
      unsigned bit = 0;
      if (!in.Read(1, bit)) return false;
      code |= bit;
      if (code - first < count_[length]) {
        symbol = symbols_[index + code - first];
        return true;
      }
      index += count_[length];
      first = (first + count_[length]) << 1;
      code <<= 1;
    }
    return false;
  }

 private:
  std::array<unsigned, kMaxCodeLength + 1> count_{};
  std::vector<unsigned> symbols_;
};

bool HasPlainZlibHeader(const std::uint8_t* payload, std::size_t size) {
  if (size < 2) return false;
  const unsigned method = payload[0] & 0x0F;
  const unsigned window = payload[0] >> 4;
  const bool dictionary = (payload[1] & 0x20) != 0;
  return method == 8 && window <= 7 && !dictionary && (payload[0] * 256u + payload[1]) % 31 == 0;
}

// Reads the length and distance code lengths as zlib does, refusing what
// zlib refuses: a repeat with nothing before it, or one past the end.
bool ReadCodeLengths(TBitReader& in, const THuffmanCode& code_length_code,
                     std::vector<unsigned>& lengths) {
  std::size_t have = 0;
  while (have < lengths.size()) {
    unsigned symbol = 0;
    if (!code_length_code.Decode(in, symbol)) return false;
    if (symbol < 16) {
      lengths[have++] = symbol;
      continue;
    }
    unsigned repeat = 0;
    unsigned value = 0;
    if (symbol == 16) {
      if (have == 0 || !in.Read(2, repeat)) return false;
      value = lengths[have - 1];
      repeat += 3;
    } else if (symbol == 17) {
      if (!in.Read(3, repeat)) return false;
      repeat += 3;
    } else {
      if (!in.Read(7, repeat)) return false;
      repeat += 11;
    }
    if (have + repeat > lengths.size()) return false;
    for (unsigned i = 0; i < repeat; ++i) lengths[have++] = value;
  }
  return true;
}

}  // namespace

bool IsOneStrictDynamicBlock(const std::uint8_t* payload, std::size_t size) {
  if (!HasPlainZlibHeader(payload, size)) return false;
  TBitReader in(payload + 2, size - 2);
  unsigned last = 0, type = 0, length_codes = 0, distance_codes = 0, code_length_codes = 0;
  if (!in.Read(1, last) || !in.Read(2, type) || last != 1 || type != 2) return false;
  if (!in.Read(5, length_codes) || !in.Read(5, distance_codes) || !in.Read(4, code_length_codes)) {
    return false;
  }
  length_codes += 257;
  distance_codes += 1;
  code_length_codes += 4;
  if (length_codes > kMaxLengthCodes || distance_codes > kMaxDistanceCodes) return false;

  std::vector<unsigned> code_length_lengths(kCodeLengthOrder.size(), 0);
  for (unsigned i = 0; i < code_length_codes; ++i) {
    if (!in.Read(3, code_length_lengths[kCodeLengthOrder[i]])) return false;
  }
  if (!IsComplete(code_length_lengths)) return false;

  std::vector<unsigned> lengths(length_codes + distance_codes, 0);
  if (!ReadCodeLengths(in, THuffmanCode(code_length_lengths), lengths)) return false;
  const std::vector<unsigned> length_code(lengths.begin(), lengths.begin() + length_codes);
  const std::vector<unsigned> distance_code(lengths.begin() + length_codes, lengths.end());
  return length_code[kEndOfBlock] != 0 && IsComplete(length_code) && IsComplete(distance_code);
}

}  // namespace backup
