// How the folding works, and where its constants come from.
//
// The CRC-32 of crc32.h is reflected: a message is a polynomial over GF(2)
// whose first bit (bit 0 of its first byte) has the highest power, and the
// register holds S = M(x)·x^32 mod P(x), P = x^32 + 0x04C11DB7, with bit j
// of the 32-bit value holding the coefficient of x^(31-j) (so x^32 mod P
// reads 0xEDB88320). The preset and final inversions stay in the public
// functions; inside, `state` is the register itself.
//
// Extending S by n >= 4 bytes D gives (S·x^(8n) + D·x^32) mod P, which is
// the CRC of D with S XORed into its first four bytes (their bits hold
// x^(8n-1) down to x^(8n-32) of D). So the state enters as an XOR into the
// first block, and from then on only the data counts.
//
// Sixteen bytes loaded into a 128-bit register hold their first bit in
// bit 0: bit k has x^(127-k) of the block. Write the block X = H·x^64 + L,
// H the first eight bytes (the low 64 bits of the register) and L the last
// eight. A block that ends d bits before the end of a later block adds to
// the CRC what X·x^d would add in the later block's place, and
//   X·x^d ≡ H·(x^(64+d) mod P) + L·(x^d mod P)   (mod P),
// two products of at most 64 x 32 bits, which fit one block. Folding a
// block d bits forward is therefore two carry-less multiplications and an
// XOR onto the data there.
//
// The constants. PCLMULQDQ multiplies bit strings: H (bit i: x^(63-i)) by a
// constant K stored as a 32-bit value in the low half of its 64-bit lane
// (bit j: x^(31-j)) gives bit i+j for x^(94-i-j), which read as a block
// (bit k: x^(127-k)) is H·K·x^33. To get H·x^(64+d) the constant must be
// x^(64+d-33) = x^(d+31) mod P, and for L·x^d it must be x^(d-33) mod P.
// xPowModP computes them when the program is compiled; foldBy(d) pairs
// them. The distances used: 128 bits (the next block), 512 bits (the next
// 512-bit register, and the stride of the four 128-bit accumulators), 2048
// bits (the stride of the four 512-bit accumulators).
//
// After the last fold, the 128-bit remainder is reduced by running its 16
// bytes through the table form from a zero state (two slicing steps), and
// the last bytes of the buffer follow it there.
#include "tarnwick/checksum/crc32_own.h"

#include <array>

#if defined(__x86_64__)
#include <immintrin.h>
#define TARNWICK_CRC32_X86 1
#endif

namespace tarnwick::crc32_own {
namespace {

// P without its x^32 term, reflected.
constexpr std::uint32_t kPoly = 0xEDB88320;

// x^n mod P, reflected (bit j holds x^(31-j)): start from x^0 (bit 31) and
// multiply by x n times, each time a shift right, folding x^32 back to
// kPoly.
constexpr std::uint32_t xPowModP(unsigned n) {
  std::uint32_t r = 0x80000000u;
  for (unsigned i = 0; i < n; ++i) r = (r & 1) ? (r >> 1) ^ kPoly : r >> 1;
  return r;
}

// Slicing-by-8: kTables[0] is the byte-at-a-time table, kTables[k][b] the
// register after byte b is followed by k zero bytes.
using Table = std::array<std::uint32_t, 256>;
constexpr std::array<Table, 8> makeTables() {
  std::array<Table, 8> t{};
  for (std::uint32_t b = 0; b < 256; ++b) {
    std::uint32_t r = b;
    for (int bit = 0; bit < 8; ++bit) r = (r & 1) ? (r >> 1) ^ kPoly : r >> 1;
    t[0][b] = r;
  }
  for (std::size_t k = 1; k < 8; ++k) {
    for (std::size_t b = 0; b < 256; ++b) {
      t[k][b] = (t[k - 1][b] >> 8) ^ t[0][t[k - 1][b] & 0xFF];
    }
  }
  return t;
}
constexpr std::array<Table, 8> kTables = makeTables();

std::uint64_t loadLittle64(const unsigned char* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// The table form on the register itself (no inversions).
std::uint32_t tableState(std::uint32_t state, const unsigned char* p,
                         std::size_t n) {
  for (; n >= 8; p += 8, n -= 8) {
    std::uint64_t v = loadLittle64(p) ^ state;
    // Grouped in pairs so that the eight lookups need not wait in a row.
    state = ((kTables[7][v & 0xFF] ^ kTables[6][(v >> 8) & 0xFF]) ^
             (kTables[5][(v >> 16) & 0xFF] ^ kTables[4][(v >> 24) & 0xFF])) ^
            ((kTables[3][(v >> 32) & 0xFF] ^ kTables[2][(v >> 40) & 0xFF]) ^
             (kTables[1][(v >> 48) & 0xFF] ^ kTables[0][v >> 56]));
  }
  for (; n > 0; ++p, --n) state = (state >> 8) ^ kTables[0][(state ^ *p) & 0xFF];
  return state;
}

#if TARNWICK_CRC32_X86

// The two constants that fold a 128-bit block `bits` forward: the one for
// its first 64 bits in the low lane, the one for its last 64 in the high.
struct FoldConstants {
  std::uint64_t first;
  std::uint64_t last;
};
constexpr FoldConstants foldBy(unsigned bits) {
  return {xPowModP(bits + 31), xPowModP(bits - 33)};
}
constexpr FoldConstants kFold128 = foldBy(128);
constexpr FoldConstants kFold512 = foldBy(512);
constexpr FoldConstants kFold2048 = foldBy(2048);

// The 128-bit form is compiled for AVX, so that its instructions take the
// VEX encoding rather than the older SSE one. crc32_bench (`make bench`)
// shows its speed; built with target("pclmul,sse4.1") instead, it shows
// what the older encoding costs on the machine at hand.
#define TARNWICK_CLMUL __attribute__((target("pclmul,avx")))
#define TARNWICK_VPCLMUL \
  __attribute__((target("avx512f,avx,pclmul,vpclmulqdq")))

TARNWICK_CLMUL __m128i constants128(FoldConstants k) {
  return _mm_set_epi64x(static_cast<long long>(k.last),
                        static_cast<long long>(k.first));
}

TARNWICK_CLMUL __m128i load128(const unsigned char* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// `x` folded forward onto `data` with the constants `k`.
TARNWICK_CLMUL __m128i fold128(__m128i x, __m128i k, __m128i data) {
  return _mm_xor_si128(
      _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00),
                    _mm_clmulepi64_si128(x, k, 0x11)),
      data);
}

// The register after the block `x` (everything before it already folded
// in) and then the `n` bytes at `p`.
TARNWICK_CLMUL std::uint32_t finish128(__m128i x, const unsigned char* p,
                                       std::size_t n) {
  const __m128i k128 = constants128(kFold128);
  for (; n >= 16; p += 16, n -= 16) x = fold128(x, k128, load128(p));
  alignas(16) unsigned char block[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(block), x);
  return tableState(tableState(0, block, sizeof block), p, n);
}

TARNWICK_CLMUL std::uint32_t clmulState(std::uint32_t state,
                                        const unsigned char* p, std::size_t n) {
  constexpr std::size_t kLanes = 4;
  constexpr std::size_t kStride = 16 * kLanes;
  if (n < 16) return tableState(state, p, n);
  const __m128i first = _mm_cvtsi32_si128(static_cast<int>(state));
  if (n < kStride) {
    return finish128(_mm_xor_si128(load128(p), first), p + 16, n - 16);
  }
  __m128i x[kLanes];
  for (std::size_t i = 0; i < kLanes; ++i) x[i] = load128(p + 16 * i);
  x[0] = _mm_xor_si128(x[0], first);
  p += kStride;
  n -= kStride;
  // Four accumulators keep the multiplier busy; eight ran no faster.
  static_assert(8 * kStride == 512);
  const __m128i kLoop = constants128(kFold512);
  for (; n >= kStride; p += kStride, n -= kStride) {
    for (std::size_t i = 0; i < kLanes; ++i) {
      x[i] = fold128(x[i], kLoop, load128(p + 16 * i));
    }
  }
  const __m128i k128 = constants128(kFold128);
  __m128i all = x[0];
  for (std::size_t i = 1; i < kLanes; ++i) all = fold128(all, k128, x[i]);
  return finish128(all, p, n);
}

TARNWICK_VPCLMUL __m512i constants512(FoldConstants k) {
  const auto first = static_cast<long long>(k.first);
  const auto last = static_cast<long long>(k.last);
  return _mm512_set_epi64(last, first, last, first, last, first, last, first);
}

// Block `lane` (0 to 3) of `z`. (The masked form: the plain one trips a
// false warning of g++ 12 about its undefined pass-through value.)
#define TARNWICK_LANE(z, lane) _mm512_maskz_extracti32x4_epi32(0xF, z, lane)

TARNWICK_VPCLMUL __m512i load512(const unsigned char* p) {
  return _mm512_loadu_si512(p);
}

// The four blocks of `z` each folded forward onto `data` with `k`.
TARNWICK_VPCLMUL __m512i fold512(__m512i z, __m512i k, __m512i data) {
  // 0x96: the XOR of all three operands.
  return _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(z, k, 0x00),
                                   _mm512_clmulepi64_epi128(z, k, 0x11),
                                   data, 0x96);
}

TARNWICK_VPCLMUL std::uint32_t vpclmulState(std::uint32_t state,
                                            const unsigned char* p,
                                            std::size_t n) {
  constexpr std::size_t kLanes = 4;
  constexpr std::size_t kStride = 64 * kLanes;
  if (n < kStride) return clmulState(state, p, n);
  __m512i z[kLanes];
  for (std::size_t i = 0; i < kLanes; ++i) z[i] = load512(p + 64 * i);
  z[0] = _mm512_xor_si512(
      z[0], _mm512_inserti32x4(_mm512_setzero_si512(),
                               _mm_cvtsi32_si128(static_cast<int>(state)), 0));
  p += kStride;
  n -= kStride;
  static_assert(8 * kStride == 2048);
  const __m512i kLoop = constants512(kFold2048);
  for (; n >= kStride; p += kStride, n -= kStride) {
    for (std::size_t i = 0; i < kLanes; ++i) {
      z[i] = fold512(z[i], kLoop, load512(p + 64 * i));
    }
  }
  const __m512i k512 = constants512(kFold512);
  __m512i all = z[0];
  for (std::size_t i = 1; i < kLanes; ++i) all = fold512(all, k512, z[i]);
  for (; n >= 64; p += 64, n -= 64) all = fold512(all, k512, load512(p));
  const __m128i k128 = constants128(kFold128);
  __m128i x = TARNWICK_LANE(all, 0);
  x = fold128(x, k128, TARNWICK_LANE(all, 1));
  x = fold128(x, k128, TARNWICK_LANE(all, 2));
  x = fold128(x, k128, TARNWICK_LANE(all, 3));
  return finish128(x, p, n);
}

#endif  // TARNWICK_CRC32_X86

const unsigned char* asBytes(const void* data) {
  return static_cast<const unsigned char*>(data);
}

}  // namespace

std::uint32_t UpdateTable(std::uint32_t crc, const void* data,
                          std::size_t n) {
  return ~tableState(~crc, asBytes(data), n);
}

#if TARNWICK_CRC32_X86

// The library behind __builtin_cpu_supports counts AVX and AVX-512
// features only when the system saves their registers (XGETBV).
bool HasClmul() {
  return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("avx");
}

bool HasVpclmul() {
  return HasClmul() && __builtin_cpu_supports("avx512f") &&
         __builtin_cpu_supports("vpclmulqdq");
}

std::uint32_t UpdateClmul(std::uint32_t crc, const void* data,
                          std::size_t n) {
  return ~clmulState(~crc, asBytes(data), n);
}

std::uint32_t UpdateVpclmul(std::uint32_t crc, const void* data,
                            std::size_t n) {
  return ~vpclmulState(~crc, asBytes(data), n);
}

std::uint32_t Update(std::uint32_t crc, const void* data, std::size_t n) {
  if (HasVpclmul()) return UpdateVpclmul(crc, data, n);
  if (HasClmul()) return UpdateClmul(crc, data, n);
  return UpdateTable(crc, data, n);
}

#else  // Other processors have the table form only.

bool HasClmul() { return false; }
bool HasVpclmul() { return false; }

std::uint32_t UpdateClmul(std::uint32_t crc, const void* data,
                          std::size_t n) {
  return UpdateTable(crc, data, n);
}

std::uint32_t UpdateVpclmul(std::uint32_t crc, const void* data,
                            std::size_t n) {
  return UpdateTable(crc, data, n);
}

std::uint32_t Update(std::uint32_t crc, const void* data, std::size_t n) {
  return UpdateTable(crc, data, n);
}

#endif

}  // namespace tarnwick::crc32_own
