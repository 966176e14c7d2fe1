// Fixed-width little-endian numbers as the chunk format stores them.
#pragma once

#include <cstdint>

namespace tarnwick {

// The 32-bit number in the four bytes at `p`, least significant first.
inline std::uint32_t DecodeFixed32(const unsigned char* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 |
         std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

// The 64-bit number in the eight bytes at `p`, least significant first.
inline std::uint64_t DecodeFixed64(const unsigned char* p) {
  return std::uint64_t{DecodeFixed32(p)} |
         std::uint64_t{DecodeFixed32(p + 4)} << 32;
}

// Stores `value` in the four bytes at `p`, least significant first.
inline void EncodeFixed32(unsigned char* p, std::uint32_t value) {
  p[0] = static_cast<unsigned char>(value);
  p[1] = static_cast<unsigned char>(value >> 8);
  p[2] = static_cast<unsigned char>(value >> 16);
  p[3] = static_cast<unsigned char>(value >> 24);
}

// Stores `value` in the eight bytes at `p`, least significant first.
inline void EncodeFixed64(unsigned char* p, std::uint64_t value) {
  EncodeFixed32(p, static_cast<std::uint32_t>(value));
  EncodeFixed32(p + 4, static_cast<std::uint32_t>(value >> 32));
}

}  // namespace tarnwick
