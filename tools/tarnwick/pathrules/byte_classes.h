// ByteClasses: a table of what each of the 256 byte values is to a scan
// that looks at each byte of a path once, built at compile time from a
// function that classifies one byte (a set of bits of the scanner's own).
#pragma once

#include <array>

namespace tarnwick::pathrules {

using ByteClassTable = std::array<unsigned char, 256>;

template <typename Classify>
constexpr ByteClassTable ByteClasses(Classify classify) {
  ByteClassTable classes{};
  for (int u = 0; u < 256; ++u) classes[u] = classify(static_cast<char>(u));
  return classes;
}

// The class of `c` in `table`.
inline unsigned char ClassOf(const ByteClassTable& table, char c) {
  return table[static_cast<unsigned char>(c)];
}

}  // namespace tarnwick::pathrules
