// CRC-32 with the IEEE polynomial (reflected 0xEDB88320, preset and final
// inversion), the checksum of chunk payloads. The CRC of no bytes is 0.
// The build chooses the implementation (CMake option TARNWICK_CRC32):
// ISA-L, or our own folding code of crc32_own.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tarnwick {

// Extends `crc` (the value of the bytes so far; 0 to start) by `n` bytes.
std::uint32_t Crc32Update(std::uint32_t crc, const void* data, std::size_t n);

// The implementation behind Crc32Update: "ISA-L" or "own".
std::string_view Crc32Implementation();

}  // namespace tarnwick
