#include "crc32.h"

#ifdef TARNWICK_CRC_ZLIB
#include <zlib.h>
#else
#include <libdeflate.h>
#endif

namespace tarnwick {

std::uint32_t Crc32Update(std::uint32_t crc, const void* data, std::size_t n) {
#ifdef TARNWICK_CRC_ZLIB
  // zlib takes lengths as unsigned int: feed it in slices that fit.
  const auto* bytes = static_cast<const unsigned char*>(data);
  while (n > 0) {
    uInt slice = n > 0x40000000 ? 0x40000000u : static_cast<uInt>(n);
    crc = static_cast<std::uint32_t>(::crc32(crc, bytes, slice));
    bytes += slice;
    n -= slice;
  }
  return crc;
#else
  return libdeflate_crc32(crc, data, n);
#endif
}

}  // namespace tarnwick
