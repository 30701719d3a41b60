/*
 * Computes SHA-256 by folding 64-byte blocks into eight state words. Update hashes whole blocks
 * and keeps a remainder of less than one in block_, while total_ counts the length that the
 * padding needs. Compress takes either a portable loop or the x86 SHA instructions, chosen once at
 * construction; both read and leave state_ in the same layout. Final pads through the same buffer
 * and state, so all input must come before it and it can be called only once per object.
 */
#include "core/sha256.h"

#include <algorithm>

#if defined(__x86_64__) && defined(__GNUC__)
#include <cpuid.h>
#include <immintrin.h>
// Guards everything that needs the x86 intrinsics; elsewhere only the plain loop is compiled.
#define ZEMRID_SHA_INSTRUCTIONS 1
#endif

namespace core {
namespace {

// Aligned to 16 bytes because CompressWithInstructions loads four constants at a time with
// _mm_load_si128, which requires it.
alignas(16) constexpr std::array<std::uint32_t, 64> kRoundConstants = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

constexpr std::array<std::uint32_t, 8> kInitialState = {
    0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

// n must be 1 to 31: with 0 the left shift would be by 32, which is undefined for a 32-bit value.
std::uint32_t RotateRight(std::uint32_t x, unsigned n) { return (x >> n) | (x << (32 - n)); }

// Built byte by byte, so neither the alignment of p nor the machine's byte order matters: 01 02 03
// 04 gives 0x01020304.
std::uint32_t BigEndian32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         std::uint32_t{p[3]};
}

void CompressPlain(std::array<std::uint32_t, 8>& state, const std::uint8_t* block) {
  std::array<std::uint32_t, 64> w;
  for (std::size_t t = 0; t < 16; ++t) w[t] = BigEndian32(block + 4 * t);
  for (std::size_t t = 16; t < 64; ++t) {
    const std::uint32_t s0 =
        RotateRight(w[t - 15], 7) ^ RotateRight(w[t - 15], 18) ^ (w[t - 15] >> 3);
    const std::uint32_t s1 =
        RotateRight(w[t - 2], 17) ^ RotateRight(w[t - 2], 19) ^ (w[t - 2] >> 10);
    // Sums here and in the rounds rely on unsigned arithmetic wrapping modulo 2^32, as SHA-256
    // requires.
    w[t] = w[t - 16] + s0 + w[t - 7] + s1;
  }
  std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  std::uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
  for (std::size_t t = 0; t < 64; ++t) {
    const std::uint32_t sum1 = RotateRight(e, 6) ^ RotateRight(e, 11) ^ RotateRight(e, 25);
    const std::uint32_t choose = (e & f) ^ (~e & g);
    const std::uint32_t t1 = h + sum1 + choose + kRoundConstants[t] + w[t];
    const std::uint32_t sum0 = RotateRight(a, 2) ^ RotateRight(a, 13) ^ RotateRight(a, 22);
    const std::uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
    const std::uint32_t t2 = sum0 + majority;
    // The order matters: each variable takes its neighbour's old value before that neighbour is
    // overwritten, and e needs d before d changes.
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;
  state[5] += f;
  state[6] += g;
  state[7] += h;
}

#ifdef ZEMRID_SHA_INSTRUCTIONS

// Checks all three extensions named in the target attribute of CompressWithInstructions; running
// it without any of them could stop the program with an illegal instruction.
bool DetectShaInstructions() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  const bool ssse3 = (c & bit_SSSE3) != 0;
  const bool sse41 = (c & bit_SSE4_1) != 0;
  // This call overwrites the registers read above, so the SSSE3 and SSE4.1 bits had to be taken
  // first.
  if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
  const bool sha = (b & (1u << 29)) != 0;
  return ssse3 && sse41 && sha;
}

// Four rounds a step: the state kept as ABEF and CDGH, as the instructions
// want it, and the message schedule four words at a time.
__attribute__((target("sha,sse4.1,ssse3"))) void CompressWithInstructions(
    std::array<std::uint32_t, 8>& state, const std::uint8_t* blocks, std::size_t count) {
  // Reverses the bytes within each 32-bit word, since the message is big-endian and x86 is
  // little-endian.
  const __m128i byte_swap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
  __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[0]));
  __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[4]));
  // The names list the words from the highest lane to the lowest. Swapping pairs, reversing and
  // then joining halves turns DCBA and HGFE into ABEF and CDGH.
  const __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
  const __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
  __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
  __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);

  for (; count > 0; --count, blocks += 64) {
    // The state from before the block is added back after its 64 rounds.
    const __m128i abef_before = abef;
    const __m128i cdgh_before = cdgh;
    __m128i w[4];
#pragma GCC unroll 16
    for (int step = 0; step < 16; ++step) {
      // w is a ring of the last 16 schedule words. At step 4, words still holds W0 to W3 and
      // becomes W16 to W19; the alignr below picks W9 to W12, the W[t-7] terms.
      __m128i& words = w[step % 4];
      if (step < 4) {
        words = _mm_shuffle_epi8(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 16 * step)), byte_swap);
      } else {
        // W[t-16] + s0(W[t-15]) + W[t-7], then + s1(W[t-2]).
        const __m128i& last = w[(step + 3) % 4];
        words = _mm_sha256msg1_epu32(words, w[(step + 1) % 4]);
        words = _mm_add_epi32(words, _mm_alignr_epi8(last, w[(step + 2) % 4], 4));
        words = _mm_sha256msg2_epu32(words, last);
      }
      __m128i input = _mm_add_epi32(
          words, _mm_load_si128(reinterpret_cast<const __m128i*>(&kRoundConstants[4 * step])));
      // Each call does two rounds with the low two words of input, so the shuffle brings down the
      // upper two. After two rounds the old ABEF serves as the new CDGH, which is why the two
      // variables swap roles and are back in place after the second call.
      cdgh = _mm_sha256rnds2_epu32(cdgh, abef, input);
      input = _mm_shuffle_epi32(input, 0x0E);
      abef = _mm_sha256rnds2_epu32(abef, cdgh, input);
    }
    abef = _mm_add_epi32(abef, abef_before);
    cdgh = _mm_add_epi32(cdgh, cdgh_before);
  }

  // Undoes the rearrangement from the start, so state is again in the order a to h that
  // CompressPlain and Final use.
  const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
  const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
  dcba = _mm_blend_epi16(feba, dchg, 0xF0);
  hgfe = _mm_alignr_epi8(dchg, feba, 8);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[0]), dcba);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[4]), hgfe);
}

#endif

}  // namespace

bool TSha256::ProcessorHasShaInstructions() {
#ifdef ZEMRID_SHA_INSTRUCTIONS
  // The processor is asked once; later calls reuse the answer, and the initialisation of a local
  // static is thread-safe.
  static const bool has = DetectShaInstructions();
  return has;
#else
  return false;
#endif
}

TSha256::TSha256(TEngine engine)
    : instructions_(engine == TEngine::Best && ProcessorHasShaInstructions()),
      state_(kInitialState) {}

void TSha256::Compress(const std::uint8_t* blocks, std::size_t count) {
#ifdef ZEMRID_SHA_INSTRUCTIONS
  if (instructions_) {
    // All blocks go in one call, so the state is rearranged once rather than per block.
    CompressWithInstructions(state_, blocks, count);
    return;
  }
#endif
  for (std::size_t i = 0; i < count; ++i) CompressPlain(state_, blocks + 64 * i);
}

// Between calls used_ stays below 64. After 100 bytes one block is hashed and 36 wait; 30 more
// fill it with 28, and the last 2 wait in turn.
void TSha256::Update(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  total_ += size;
  if (used_ > 0) {
    const std::size_t n = std::min(size, block_.size() - used_);
    std::copy(bytes, bytes + n, block_.begin() + static_cast<std::ptrdiff_t>(used_));
    used_ += n;
    bytes += n;
    size -= n;
    // Without this return, the code below would set used_ to 0 and lose the bytes still waiting.
    if (used_ < block_.size()) return;
    Compress(block_.data(), 1);
    used_ = 0;
  }
  const std::size_t whole = size / block_.size();
  // Whole blocks are hashed straight from the caller's memory, without a copy through block_.
  if (whole > 0) Compress(bytes, whole);
  bytes += whole * block_.size();
  size -= whole * block_.size();
  std::copy(bytes, bytes + size, block_.begin());
  used_ = size;
}

std::array<std::uint8_t, 32> TSha256::Final() {
  // A one bit, zeros up to 56 bytes into a block, then the length in bits.
  const std::uint64_t bits = total_ * 8;
  // There is always room for this byte, since used_ is at most 63 here.
  block_[used_++] = 0x80;
  // The length needs the last 8 bytes. After 55 bytes of input it still fits; after 60, used_ is
  // 61, so this block is filled with zeros and hashed, and the length goes into another.
  if (used_ > 56) {
    std::fill(block_.begin() + static_cast<std::ptrdiff_t>(used_), block_.end(), 0);
    Compress(block_.data(), 1);
    used_ = 0;
  }
  std::fill(block_.begin() + static_cast<std::ptrdiff_t>(used_), block_.begin() + 56, 0);
  for (std::size_t i = 0; i < 8; ++i) {
    // Highest byte first: 60 bytes are 480 bits, 0x1E0, so block_ ends in 01 E0.
    block_[56 + i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
  }
  Compress(block_.data(), 1);

  std::array<std::uint8_t, 32> digest;
  for (std::size_t i = 0; i < 8; ++i) {
    digest[4 * i] = static_cast<std::uint8_t>(state_[i] >> 24);
    digest[4 * i + 1] = static_cast<std::uint8_t>(state_[i] >> 16);
    digest[4 * i + 2] = static_cast<std::uint8_t>(state_[i] >> 8);
    digest[4 * i + 3] = static_cast<std::uint8_t>(state_[i]);
  }
  return digest;
}

// Calls Final, so it too uses up the object.
std::string TSha256::FinalHex() { return HexDigest(Final()); }

std::string HexDigest(const std::array<std::uint8_t, 32>& digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(digest.size() * 2);
  for (const std::uint8_t byte : digest) {
    // The high half comes first and every byte gives two digits, so 0x0a becomes "0a".
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0f];
  }
  return text;
}

}  // namespace core
