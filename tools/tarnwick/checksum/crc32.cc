#include "tarnwick/checksum/crc32.h"

#if defined(TARNWICK_CRC32_ISAL)
#include <isa-l/crc.h>
#elif defined(TARNWICK_CRC32_OWN)
#include "tarnwick/checksum/crc32_own.h"
#else
#error "the build chooses the CRC-32: define TARNWICK_CRC32_ISAL or TARNWICK_CRC32_OWN"
#endif

namespace tarnwick {

#if defined(TARNWICK_CRC32_ISAL)

// crc32_gzip_refl inverts the value it is given and the one it returns,
// as zlib's crc32 does, so it chains like Crc32Update.
std::uint32_t Crc32Update(std::uint32_t crc, const void* data, std::size_t n) {
  return crc32_gzip_refl(crc, static_cast<const unsigned char*>(data), n);
}

std::string_view Crc32Implementation() { return "ISA-L"; }

#else

std::uint32_t Crc32Update(std::uint32_t crc, const void* data, std::size_t n) {
  return crc32_own::Update(crc, data, n);
}

std::string_view Crc32Implementation() { return "own"; }

#endif

}  // namespace tarnwick
