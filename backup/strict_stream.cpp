#include "backup/strict_stream.h"

#include <array>

namespace backup {
namespace {

constexpr unsigned kMaxCodeLength = 15;
constexpr unsigned kMaxLengthCodes = 286;
constexpr unsigned kMaxDistanceCodes = 30;
constexpr unsigned kEndOfBlock = 256;
constexpr unsigned kCodeLengthCodes = 19;
// Code length codes are at most 7 bits long.
constexpr unsigned kCodeLengthBits = 7;
// The order in which the code length code's lengths are stored.
constexpr std::array<unsigned char, kCodeLengthCodes> kCodeLengthOrder = {
    16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// Bits of a deflate stream, least significant first, taken from a 64-bit
// window: this runs once for every block restored.
class TBitReader {
 public:
  TBitReader(const std::uint8_t* data, std::size_t size) : data_(data), end_(data + size) {}

  // The next count bits (at most 8) without taking them; zeros past the end.
  std::uint32_t Peek(unsigned count) {
    if (bits_ < 8) Fill();
    return static_cast<std::uint32_t>(window_ & ((std::uint64_t{1} << count) - 1));
  }
  // False when the data ends first. Follows a Peek of at least count bits.
  bool Skip(unsigned count) {
    if (count > real_bits_) return false;
    window_ >>= count;
    bits_ -= count;
    real_bits_ -= count;
    return true;
  }
  bool Read(unsigned count, unsigned& value) {
    value = Peek(count);
    return Skip(count);
  }

 private:
  // Fills the window; past the end with zeros, not counted in real_bits_.
  void Fill() {
    while (bits_ <= 56) {
      if (data_ < end_) {
        window_ |= std::uint64_t{*data_++} << bits_;
        real_bits_ += 8;
      }
      bits_ += 8;
    }
  }

  const std::uint8_t* data_;
  const std::uint8_t* end_;
  std::uint64_t window_ = 0;
  unsigned bits_ = 0;       // bits in the window
  unsigned real_bits_ = 0;  // of those, bits of the data
};

// A code is complete when its codes fill the whole code space: then every
// bit sequence decodes, and zlib and libdeflate build the same code.
bool IsComplete(const unsigned char* lengths, std::size_t count) {
  std::array<unsigned, kMaxCodeLength + 1> of_length{};
  for (std::size_t i = 0; i < count; ++i) ++of_length[lengths[i]];
  long left = 1;
  for (unsigned length = 1; length <= kMaxCodeLength; ++length) {
    left = left * 2 - of_length[length];
    if (left < 0) return false;
  }
  return left == 0;
}

// The complete code length code as a table of every 7-bit sequence, read
// least significant bit first: which symbol it starts with, and how long
// that symbol's code is.
class TCodeLengthCode {
 public:
  explicit TCodeLengthCode(const std::array<unsigned char, kCodeLengthCodes>& lengths) {
    // Canonical codes: shorter first, then by symbol.
    std::array<unsigned, kCodeLengthBits + 2> next{};
    std::array<unsigned, kCodeLengthBits + 1> of_length{};
    for (unsigned char length : lengths) ++of_length[length];
    for (unsigned length = 1; length <= kCodeLengthBits; ++length) {
      next[length + 1] = (next[length] + of_length[length]) << 1;
    }
    for (unsigned symbol = 0; symbol < kCodeLengthCodes; ++symbol) {
      const unsigned length = lengths[symbol];
      if (length == 0) continue;
      const unsigned code = next[length]++;
      // Stored most significant bit first: the table is indexed reversed.
      unsigned reversed = 0;
      for (unsigned bit = 0; bit < length; ++bit)
        reversed |= ((code >> bit) & 1u) << (length - 1 - bit);
      for (unsigned rest = reversed; rest < table_.size(); rest += 1u << length) {
        table_[rest] = {static_cast<unsigned char>(symbol), static_cast<unsigned char>(length)};
      }
    }
  }

  // False when the data ends inside the code.
  bool Decode(TBitReader& in, unsigned& symbol) const {
    const TEntry entry = table_[in.Peek(kCodeLengthBits)];
    symbol = entry.symbol;
    return in.Skip(entry.length);
  }

 private:
  struct TEntry {
    unsigned char symbol = 0;
    unsigned char length = 0;
  };
  std::array<TEntry, 1u << kCodeLengthBits> table_{};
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
bool ReadCodeLengths(TBitReader& in, const TCodeLengthCode& code_length_code,
                     unsigned char* lengths, std::size_t count) {
  std::size_t have = 0;
  while (have < count) {
    unsigned symbol = 0;
    if (!code_length_code.Decode(in, symbol)) return false;
    if (symbol < 16) {
      lengths[have++] = static_cast<unsigned char>(symbol);
      continue;
    }
    unsigned repeat = 0;
    unsigned char value = 0;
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
    if (have + repeat > count) return false;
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

  std::array<unsigned char, kCodeLengthCodes> code_length_lengths{};
  for (unsigned i = 0; i < code_length_codes; ++i) {
    unsigned length = 0;
    if (!in.Read(3, length)) return false;
    code_length_lengths[kCodeLengthOrder[i]] = static_cast<unsigned char>(length);
  }
  if (!IsComplete(code_length_lengths.data(), code_length_lengths.size())) return false;

  std::array<unsigned char, kMaxLengthCodes + kMaxDistanceCodes> lengths{};
  if (!ReadCodeLengths(in, TCodeLengthCode(code_length_lengths), lengths.data(),
                       length_codes + distance_codes)) {
    return false;
  }
  return lengths[kEndOfBlock] != 0 && IsComplete(lengths.data(), length_codes) &&
         IsComplete(lengths.data() + length_codes, distance_codes);
}

}  // namespace backup
