// The generator's own CRC-32 (IEEE polynomial, as zlib computes it): a
// plain byte-at-a-time table, written apart from the program's CRC code
// so that archives made here check the program's checksums instead of
// sharing their code.
#pragma once

#include <cstdint>
#include <string_view>

namespace xbgen {

// The CRC-32 of `bytes`; the CRC of no bytes is 0.
std::uint32_t Crc32(std::string_view bytes);

}  // namespace xbgen
