// The generator's pseudo-random sources, all pure functions of their keys so
// that the same seed gives the same archive on every machine:
// - StreamKey: independent 64-bit keys derived from the seed;
// - FillBytes: a byte stream with random access, so that any piece of a
//   file can be produced alone and in any order; FillText the same made of
//   syllables, text that a compressor shrinks about as it does prose;
// - Rng: a sequential generator for choices made one after another;
// - Permutation: a keyed shuffle of 0..n-1 that costs no memory.
#pragma once

#include <cstddef>
#include <cstdint>

namespace xbgen {

// What the generator draws keys for, one stream each.
enum Stream : std::uint64_t {
  kContentStream = 1,  // per file: its bytes
  kSizeStream,         // per file: its random size
  kOrderStream,        // per file: the order of its shuffled chunks
  kPickStream,         // once: which open file gives the next chunk
};

// A key for the purpose `stream` (any constant) and the item `index`
// (a file number, say); keys of different seeds, streams or indexes are
// unrelated.
std::uint64_t StreamKey(std::uint64_t seed, std::uint64_t stream,
                        std::uint64_t index);

// Writes bytes [offset, offset + n) of the stream named `key` to `out`.
void FillBytes(std::uint64_t key, std::uint64_t offset, char* out,
               std::size_t n);
void FillText(std::uint64_t key, std::uint64_t offset, char* out,
              std::size_t n);

class Rng {
 public:
  explicit Rng(std::uint64_t key) : state_(key) {}
  std::uint64_t Next();
  // A value in [0, n). REQUIRES: n > 0.
  std::uint64_t Below(std::uint64_t n) { return Next() % n; }

 private:
  std::uint64_t state_;
};

// Maps 0..n-1 one to one onto 0..n-1, in an order chosen by `key`.
class Permutation {
 public:
  Permutation(std::uint64_t n, std::uint64_t key);
  // REQUIRES: i < n.
  std::uint64_t operator()(std::uint64_t i) const;

 private:
  std::uint64_t scramble(std::uint64_t x) const;

  std::uint64_t n_;
  std::uint64_t mask_;   // all ones over the bits that n-1 needs
  int shift_;            // half of those bits, rounded up
  std::uint64_t keys_[3] = {};
};

}  // namespace xbgen
