// CRC-32 throughput of each implementation this processor runs: the
// build's Crc32Update, each form of our own code (crc32_own.h), and zlib's
// crc32 for comparison, over buffers from a few bytes (a tiny file's
// checksum) through the extractor's 1 MiB write piece to a 10 MiB payload.
// A plain program rather than a Google Benchmark one, so that the Windows
// cross build runs it under wine too (`make bench-windows`): each figure is
// the fastest of several timed rounds of about 20 ms.
//
//   crc32_bench [rounds]   (default 7)
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tarnwick/checksum/crc32.h"
#include "tarnwick/checksum/crc32_own.h"

namespace {

using Crc32Function = std::uint32_t (*)(std::uint32_t, const void*,
                                        std::size_t);

std::uint32_t ZlibUpdate(std::uint32_t crc, const void* data, std::size_t n) {
  return static_cast<std::uint32_t>(
      ::crc32(crc, static_cast<const unsigned char*>(data),
              static_cast<uInt>(n)));
}

struct Implementation {
  std::string name;
  Crc32Function update;
};

// Bytes per second of `update` over `size` bytes: the fastest of `rounds`
// rounds, each repeating the call for about 20 ms.
double Throughput(Crc32Function update, const std::vector<char>& data,
                  std::size_t size, int rounds) {
  using Clock = std::chrono::steady_clock;
  const auto budget = std::chrono::milliseconds(20);
  double best = 0;
  std::uint32_t crc = 0;
  for (int r = 0; r < rounds; ++r) {
    std::size_t calls = 0;
    const Clock::time_point start = Clock::now();
    Clock::duration spent{};
    do {
      for (int i = 0; i < 16; ++i) crc = update(crc, data.data(), size);
      calls += 16;
      spent = Clock::now() - start;
    } while (spent < budget);
    const double seconds = std::chrono::duration<double>(spent).count();
    best = std::max(best, static_cast<double>(calls * size) / seconds);
  }
  // Keeps the calls from being optimised away.
  if (crc == 0x12345678u) std::puts("");
  return best;
}

std::string SizeLabel(std::size_t size) {
  if (size >= (1 << 20)) return std::to_string(size >> 20) + " MiB";
  if (size >= (1 << 10)) return std::to_string(size >> 10) + " KiB";
  return std::to_string(size) + " B";
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 7;
  if (rounds < 1) {
    std::fprintf(stderr, "usage: crc32_bench [rounds]\n");
    return 2;
  }
  namespace own = tarnwick::crc32_own;
  std::vector<Implementation> implementations = {
      {"Crc32Update (" + std::string(tarnwick::Crc32Implementation()) + ")",
       tarnwick::Crc32Update}};
  if (own::HasVpclmul()) {
    implementations.push_back({"own VPCLMULQDQ", own::UpdateVpclmul});
  }
  if (own::HasClmul()) {
    implementations.push_back({"own PCLMULQDQ", own::UpdateClmul});
  }
  implementations.push_back({"own tables", own::UpdateTable});
  implementations.push_back({"zlib " + std::string(zlibVersion()), ZlibUpdate});

  const std::size_t sizes[] = {64, 1 << 10, 16 << 10, 1 << 20, 10 << 20};
  std::vector<char> data(sizes[std::size(sizes) - 1]);
  for (std::size_t i = 0; i < data.size(); ++i) {
    data[i] = static_cast<char>(i * 131 + 7);
  }

  std::printf("CRC-32 throughput, GB/s (10^9 bytes/s), fastest of %d rounds\n",
              rounds);
  std::printf("%-24s", "implementation");
  for (std::size_t size : sizes) std::printf(" %9s", SizeLabel(size).c_str());
  std::printf("\n");
  for (const Implementation& implementation : implementations) {
    std::printf("%-24s", implementation.name.c_str());
    for (std::size_t size : sizes) {
      std::printf(" %9.2f",
                  Throughput(implementation.update, data, size, rounds) / 1e9);
      std::fflush(stdout);
    }
    std::printf("\n");
  }
  if (!own::HasVpclmul()) {
    std::printf("own VPCLMULQDQ not run: no AVX-512F with VPCLMULQDQ here\n");
  }
  if (!own::HasClmul()) std::printf("own PCLMULQDQ not run: no PCLMULQDQ here\n");
  return 0;
}
