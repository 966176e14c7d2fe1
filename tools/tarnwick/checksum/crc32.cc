#include "tarnwick/checksum/crc32.h"

#if defined(TARNWICK_CRC32_ISAL)
#include <isa-l/crc.h>
#if defined(__x86_64__)
#include <immintrin.h>
#endif
#elif defined(TARNWICK_CRC32_OWN)
#include "tarnwick/checksum/crc32_own.h"
#else
#error "the build chooses the CRC-32: define TARNWICK_CRC32_ISAL or TARNWICK_CRC32_OWN"
#endif

namespace tarnwick {

#if defined(TARNWICK_CRC32_ISAL)

namespace {

#if defined(__x86_64__)
// ISA-L's AVX-512 form returns with the upper halves of the vector
// registers still in use: it ends without VZEROUPPER. Until they are
// cleared, each SSE instruction of the caller merges with them and runs
// slower; between the many short payloads of an archive of small files
// that cost the checker about a tenth of its time (a skeleton of header
// decoding and CRC-32 went from 1.15 to 1.04 of reading the file and
// putting it through the CRC-32 in 1 MiB blocks). Cleared after every
// call on processors with AVX, the only ones where ISA-L runs such code.
__attribute__((target("avx"))) void clearUpperHalves() { _mm256_zeroupper(); }
#endif

}  // namespace

// crc32_gzip_refl inverts the value it is given and the one it returns,
// as zlib's crc32 does, so it chains like Crc32Update.
std::uint32_t Crc32Update(std::uint32_t crc, const void* data, std::size_t n) {
  std::uint32_t value =
      crc32_gzip_refl(crc, static_cast<const unsigned char*>(data), n);
#if defined(__x86_64__)
  // The library behind __builtin_cpu_supports counts AVX only when the
  // system saves its registers (XGETBV).
  if (__builtin_cpu_supports("avx")) clearUpperHalves();
#endif
  return value;
}

std::string_view Crc32Implementation() { return "ISA-L"; }

#else

std::uint32_t Crc32Update(std::uint32_t crc, const void* data, std::size_t n) {
  return crc32_own::Update(crc, data, n);
}

std::string_view Crc32Implementation() { return "own"; }

#endif

}  // namespace tarnwick
