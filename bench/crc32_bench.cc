// CRC-32 throughput over buffers of several sizes, from a few bytes (the
// checksum of a tiny file) to the extractor's 32 KiB write piece and beyond.
#include "crc32.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

namespace tarnwick {
namespace {

void BM_Crc32Update(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  std::string data(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    data[i] = static_cast<char>(i * 131 + 7);
  }
  std::uint32_t crc = 0;
  for (auto _ : state) {
    crc = Crc32Update(crc, data.data(), data.size());
    benchmark::DoNotOptimize(crc);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          state.range(0));
}
BENCHMARK(BM_Crc32Update)
    ->Arg(64)
    ->Arg(1 << 10)
    ->Arg(16 << 10)
    ->Arg(32 << 10)
    ->Arg(1 << 20)
    ->Arg(10 << 20);

}  // namespace
}  // namespace tarnwick
