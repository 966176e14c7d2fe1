// Published CRC-32 values (the IEEE polynomial as zlib, gzip and PNG use
// it), to pin every CRC in the tree to values from outside the program.
#pragma once

#include <cstdint>
#include <string_view>

namespace tarnwick::testing {

struct Crc32KnownAnswer {
  std::string_view bytes;
  std::uint32_t crc;
};

inline constexpr Crc32KnownAnswer kCrc32KnownAnswers[] = {
    {"", 0x00000000},
    {"a", 0xE8B7BE43},
    {"abc", 0x352441C2},
    {"123456789", 0xCBF43926},
    {"The quick brown fox jumps over the lazy dog", 0x414FA339},
};

}  // namespace tarnwick::testing
