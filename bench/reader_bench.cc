// Chunk decoding speed: XbReader::Next over an archive held in memory, for
// small and large payloads, straight from the source and through the
// BufferedSource that the program puts in front of its input. A last case
// also hands every payload to CRC-32 in the extractor's write pieces
// (kWritePiece): the processor's share of an extraction, without the file
// system.
//
// Bytes per second count archive bytes (headers included).
#include "tarnwick/format/reader.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "tarnwick/checksum/crc32.h"
#include "tarnwick/extract/extract.h"
#include "tarnwick/input/source.h"
#include "xbgen/encode.h"

namespace tarnwick {
namespace {

// Hands out the bytes of a string it does not own, copying them like a
// read from the page cache would, and tells how many remain, like an input
// file of known size.
class ViewSource : public ByteSource {
 public:
  explicit ViewSource(std::string_view data) : data_(data) {}

  ReadResult Read(char* buf, std::size_t n) override {
    std::size_t take = std::min(n, data_.size());
    if (take == 0) return {0, ReadResult::kEnd};
    std::memcpy(buf, data_.data(), take);
    data_.remove_prefix(take);
    return {take, ReadResult::kOk};
  }
  std::optional<std::uint64_t> Remaining() const override {
    return data_.size();
  }

 private:
  std::string_view data_;
};

constexpr std::size_t kArchiveBytes = 32 << 20;
constexpr int kFiles = 16;

// An archive of at least kArchiveBytes (and at least four payloads) of
// `payload`-byte chunks spread in turn over kFiles files, each file closed
// by an end chunk. Built once per payload size.
const std::string& archive(std::size_t payload) {
  static std::size_t builtFor = 0;
  static std::string bytes;
  if (builtFor == payload) return bytes;
  std::size_t chunks = std::max<std::size_t>(4, kArchiveBytes / payload);
  std::string data(payload, '\0');
  std::uint64_t x = 0x9E3779B97F4A7C15u;
  for (char& c : data) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    c = static_cast<char>(x);
  }
  bytes.clear();
  bytes.reserve(chunks * (payload + 64) + static_cast<std::size_t>(kFiles) * 64);
  char path[32];
  for (std::size_t i = 0; i < chunks; ++i) {
    std::snprintf(path, sizeof path, "d%03zu/f%05zu", i % kFiles, i % kFiles);
    xbgen::AppendPayloadChunk(bytes, path, (i / kFiles) * payload, data);
  }
  for (int f = 0; f < kFiles; ++f) {
    std::snprintf(path, sizeof path, "d%03d/f%05d", f, f);
    xbgen::AppendEndChunk(bytes, path);
  }
  builtFor = payload;
  return bytes;
}

enum Mode { kDirect, kBuffered, kBufferedWithCrc };

void BM_Next(benchmark::State& state, Mode mode) {
  const auto payload = static_cast<std::size_t>(state.range(0));
  const std::string& bytes = archive(payload);
  std::int64_t chunks = 0;
  // The loop variable of a benchmark is there to be unused.
  // NOLINTNEXTLINE(clang-analyzer-deadcode.DeadStores)
  for (auto _ : state) {
    ViewSource view(bytes);
    BufferedSource buffered(view);
    ByteSource* source = &buffered;
    if (mode == kDirect) source = &view;
    XbReader reader(*source);
    Chunk chunk;
    std::uint32_t crc = 0;
    for (;;) {
      Error err = reader.Next(chunk);
      if (err.IsEndOfStream()) break;
      if (err) {
        state.SkipWithError(err.Text().c_str());
        return;
      }
      ++chunks;
      if (mode == kBufferedWithCrc) {
        for (std::string_view piece = chunk.Read(kWritePiece); !piece.empty();
             piece = chunk.Read(kWritePiece)) {
          crc = Crc32Update(crc, piece.data(), piece.size());
        }
      }
      benchmark::DoNotOptimize(chunk);
    }
    benchmark::DoNotOptimize(crc);
    if (reader.Pos() != static_cast<std::int64_t>(bytes.size())) {
      state.SkipWithError("position differs from the archive size");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(bytes.size()));
  state.counters["chunks/s"] = benchmark::Counter(
      static_cast<double>(chunks), benchmark::Counter::kIsRate);
}

void payloadSizes(benchmark::internal::Benchmark* b) {
  b->ArgName("payload")->Unit(benchmark::kMillisecond);
  for (std::int64_t size : {1 << 10, 16 << 10, 64 << 10, 1 << 20, 10 << 20}) {
    b->Arg(size);
  }
}
BENCHMARK_CAPTURE(BM_Next, direct, kDirect)->Apply(payloadSizes);
BENCHMARK_CAPTURE(BM_Next, buffered, kBuffered)->Apply(payloadSizes);
BENCHMARK_CAPTURE(BM_Next, buffered_crc, kBufferedWithCrc)
    ->Apply(payloadSizes);

// The floor for the cases above: one copy of the archive's bytes.
void BM_CopyFloor(benchmark::State& state) {
  const std::string& bytes = archive(1 << 20);
  std::string to(bytes.size(), '\0');
  // The loop variable of a benchmark is there to be unused.
  // NOLINTNEXTLINE(clang-analyzer-deadcode.DeadStores)
  for (auto _ : state) {
    std::memcpy(to.data(), bytes.data(), bytes.size());
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_CopyFloor)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarnwick
