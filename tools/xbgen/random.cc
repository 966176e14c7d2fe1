#include "xbgen/random.h"

#include <algorithm>
#include <bit>

namespace xbgen {
namespace {

constexpr std::uint64_t kGamma = 0x9E3779B97F4A7C15;  // splitmix64's step

// Stores `v` little-endian, so that the bytes are the same on every host.
inline void storeWord(char* out, std::uint64_t v, std::size_t from,
                      std::size_t to) {
  for (std::size_t i = from; i < to; ++i) {
    *out++ = static_cast<char>(v >> (8 * i));
  }
}

// The splitmix64 output function: a bijective scrambler of 64-bit values.
std::uint64_t mix64(std::uint64_t x) {
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EB;
  return x ^ (x >> 31);
}

}  // namespace

std::uint64_t StreamKey(std::uint64_t seed, std::uint64_t stream,
                        std::uint64_t index) {
  return mix64(mix64(seed ^ mix64(stream + kGamma)) + index * kGamma);
}

// Word w of stream `key` is the splitmix64 output after w + 1 steps from
// `key`; byte b of the stream is byte b % 8 of word b / 8.
void FillBytes(std::uint64_t key, std::uint64_t offset, char* out,
               std::size_t n) {
  std::uint64_t state = key + (offset / 8) * kGamma;
  std::size_t skip = static_cast<std::size_t>(offset % 8);
  if (skip != 0 && n > 0) {
    state += kGamma;
    std::size_t to = skip + n < 8 ? skip + n : 8;
    storeWord(out, mix64(state), skip, to);
    out += to - skip;
    n -= to - skip;
  }
  for (; n >= 8; n -= 8, out += 8) {
    state += kGamma;
    storeWord(out, mix64(state), 0, 8);
  }
  if (n > 0) {
    state += kGamma;
    storeWord(out, mix64(state), 0, n);
  }
}

// Every four bytes of the stream are one of 32 syllables, chosen by five
// bits of the word that FillBytes would make of them: twelve syllables per
// word.
void FillText(std::uint64_t key, std::uint64_t offset, char* out,
              std::size_t n) {
  static constexpr char kSyllables[32][5] = {
      "the ", "and ", "ing ", "ion ", "of a", "to b", "in t", "ent ",
      "for ", "that", "was ", "es, ", "ed. ", "re s", "er o", "on i",
      "at h", "is w", "it, ", "al c", "ly p", "ar m", "nd f", "st d",
      "ou l", "le g", "he n", "ve e", "se r", "ce u", "me y", ".\nA "};
  for (std::size_t i = 0; i < n;) {
    std::uint64_t at = offset + i;
    std::uint64_t unit = at / 4;
    std::uint64_t bits = mix64(key + (unit / 12 + 1) * kGamma);
    const char* syllable = kSyllables[(bits >> (5 * (unit % 12))) & 31];
    std::size_t from = static_cast<std::size_t>(at % 4);
    std::size_t take = std::min<std::size_t>(4 - from, n - i);
    for (std::size_t j = 0; j < take; ++j) out[i + j] = syllable[from + j];
    i += take;
  }
}

std::uint64_t Rng::Next() {
  state_ += kGamma;
  return mix64(state_);
}

Permutation::Permutation(std::uint64_t n, std::uint64_t key) : n_(n) {
  int bits = n > 1 ? static_cast<int>(std::bit_width(n - 1)) : 1;
  mask_ = bits == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1;
  shift_ = (bits + 1) / 2;
  Rng rng(key);
  for (std::uint64_t& k : keys_) k = rng.Next();
}

// A bijection of [0, mask_]: xor with a key, multiplication by an odd
// number and xor with the value's own high half each map the masked bits
// one to one.
std::uint64_t Permutation::scramble(std::uint64_t x) const {
  for (std::uint64_t k : keys_) {
    x = ((x ^ k) * (k | 1)) & mask_;
    x ^= x >> shift_;
  }
  return x;
}

// Cycle walking: following the bijection of the enclosing power of two
// until it lands below n gives a bijection of [0, n).
std::uint64_t Permutation::operator()(std::uint64_t i) const {
  if (n_ <= 1) return i;
  std::uint64_t x = scramble(i);
  while (x >= n_) x = scramble(x);
  return x;
}

}  // namespace xbgen
