// Our own CRC-32 (the checksum of crc32.h, same values), for builds that
// have no packaged fast library: the Windows cross build has neither ISA-L
// nor libdeflate, and zlib's table-driven CRC there runs at a fraction of
// what the processor can do. Three forms, all compiled on every x86-64
// build and tested everywhere:
//   - folding with carry-less multiplication on 128-bit registers
//     (PCLMULQDQ, in its AVX encoding),
//   - the same folding on 512-bit registers (VPCLMULQDQ with AVX-512F),
//   - slicing-by-8 tables, for processors without either (PCLMULQDQ
//     without AVX, from before 2011 and some low-power cores, among them).
// Only the functions of the first two are compiled for those instruction
// sets; the rest of the build stays baseline x86-64, and Update() picks the
// fastest form the processor runs at each call.
//
// Every function takes and returns the CRC value as Crc32Update does: the
// value of the bytes so far, 0 to start. Any thread may call them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarnwick::crc32_own {

// The fastest of the forms below that this processor runs.
std::uint32_t Update(std::uint32_t crc, const void* data, std::size_t n);

// Slicing-by-8 tables; runs anywhere.
std::uint32_t UpdateTable(std::uint32_t crc, const void* data, std::size_t n);

// True if the processor and the system run UpdateClmul (PCLMULQDQ and
// AVX).
bool HasClmul();
// REQUIRES: HasClmul().
std::uint32_t UpdateClmul(std::uint32_t crc, const void* data, std::size_t n);

// True if the processor and the system run UpdateVpclmul (AVX-512F with
// VPCLMULQDQ, the 512-bit registers enabled by the system).
bool HasVpclmul();
// REQUIRES: HasVpclmul().
std::uint32_t UpdateVpclmul(std::uint32_t crc, const void* data,
                            std::size_t n);

}  // namespace tarnwick::crc32_own
