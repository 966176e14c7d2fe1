// Fuzz target: arbitrary bytes through XbReader, checked against a plain
// model of the chunk format.
//
// Each input is read under several sources (whole, one byte per read,
// ending in a failure instead of the end, reporting the end with the last
// bytes, behind small buffers). At every Next the model says what must
// happen: a chunk of a given size whose fields and payload are the input's
// bytes, the end of the stream, the shared read error (by identity), or a
// new "wrong chunk magic" / "unknown chunk type" error; and by how much Pos
// grows (never shrinks) with each. Without a buffer in between, a chunk
// must not make the reader ask for a byte beyond it.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/process_posix.h"
#include "tarnwick/format/reader.h"
#include "tarnwick/input/source.h"
#include "tarnwick/messages/reasons.h"
#include "tests/memory_source.h"

namespace {

using fuzz::Check;
using tarnwick::ByteSource;
using tarnwick::Chunk;
using tarnwick::Error;
using tarnwick::testing::MemorySource;

std::uint64_t littleEndian(std::string_view bytes, std::size_t at,
                           int width) {
  std::uint64_t value = 0;
  for (int i = width - 1; i >= 0; --i) {
    value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  }
  return value;
}

struct Expected {
  enum Kind { kChunk, kEnd, kReadError, kWrongMagic, kUnknownType };
  Kind kind;
  std::uint64_t growth;  // of Pos; for kChunk the chunk's size
};

// What Next must do with the input from `at` on.
Expected model(std::string_view in, std::size_t at, bool failsAtEnd) {
  std::uint64_t left = in.size() - at;
  if (left == 0) return {failsAtEnd ? Expected::kReadError : Expected::kEnd, 0};
  if (left < 8) return {Expected::kReadError, 0};
  if (in.substr(at, 8) != "XBSTCK01") return {Expected::kWrongMagic, 0};
  if (left < 10) return {Expected::kReadError, 0};
  bool accept = (in[at + 8] & 0x01) != 0;
  char type = in[at + 9];
  if (type != 'P' && type != 'E' && !accept) {
    return {Expected::kUnknownType, 0};
  }
  if (left < 14) return {Expected::kReadError, 0};
  std::uint64_t pathLen = littleEndian(in, at + 10, 4);
  if (left < 14 + pathLen) return {Expected::kReadError, 14};
  if (type == 'E') return {Expected::kChunk, 14 + pathLen};
  if (left < 34 + pathLen) return {Expected::kReadError, 14 + pathLen};
  std::uint64_t payLen = littleEndian(in, at + 14 + pathLen, 8);
  if (left - 34 - pathLen < payLen) return {Expected::kReadError, 34 + pathLen};
  return {Expected::kChunk, 34 + pathLen + payLen};
}

// The chunk decoded from `wire`, the chunk's bytes in the input.
void checkChunk(Chunk& chunk, std::string_view wire) {
  Check(std::string_view(chunk.Magic, 8) == "XBSTCK01", "magic");
  Check(chunk.Flags == static_cast<unsigned char>(wire[8]), "flags");
  char type = wire[9];
  Check(chunk.Type == (type == 'P'   ? tarnwick::ChunkTypePayload
                       : type == 'E' ? tarnwick::ChunkTypeEnd
                                     : tarnwick::ChunkTypeUnknown),
        "type");
  std::uint64_t pathLen = littleEndian(wire, 10, 4);
  Check(chunk.PathLen == pathLen, "path length");
  Check(chunk.Path == wire.substr(14, pathLen), "path");
  std::string payload;
  if (type == 'E') {
    Check(chunk.PayLen == 0 && chunk.PayOffset == 0 && chunk.Checksum == 0,
          "payload fields of an end chunk");
  } else {
    std::size_t at = 14 + pathLen;
    Check(chunk.PayLen == littleEndian(wire, at, 8), "payload length");
    Check(chunk.PayOffset == littleEndian(wire, at + 8, 8), "payload offset");
    Check(chunk.Checksum == littleEndian(wire, at + 16, 4), "checksum");
    payload = wire.substr(at + 20);
  }
  // Uneven pieces, then the end, reported again when asked again.
  std::string read;
  for (std::size_t piece = 1;; piece = piece * 3 + 1) {
    std::string_view got = chunk.Read(piece);
    Check(got.size() <= piece, "a read larger than asked for");
    if (got.empty()) break;
    read.append(got);
  }
  Check(chunk.Read(1).empty(), "payload after its end");
  Check(read == payload, "payload bytes");
}

struct Feed {
  std::size_t step;  // bytes per read of the source
  MemorySource::Ending ending;
  std::size_t block;  // of a buffer in between; 0 for none
};

void readAll(std::string_view in, const Feed& feed) {
  MemorySource source{std::string(in), feed.step, feed.ending};
  tarnwick::BufferedSource buffered(source, feed.block == 0 ? 1 : feed.block);
  ByteSource* from = &buffered;
  if (feed.block == 0) from = &source;
  tarnwick::XbReader reader = tarnwick::NewXbReader(*from);
  std::size_t at = 0;
  for (;;) {
    Expected expected = model(in, at, feed.ending == MemorySource::kFail);
    Chunk chunk;
    Error err = reader.Next(chunk);
    Check(reader.Pos() >= 0 &&
              static_cast<std::uint64_t>(reader.Pos()) ==
                  at + expected.growth,
          "Pos after Next");
    switch (expected.kind) {
      case Expected::kChunk:
        Check(err.ok(), "a chunk was expected");
        checkChunk(chunk, in.substr(at, expected.growth));
        at += expected.growth;
        if (feed.block == 0) {
          Check(source.consumed() == at, "read beyond the chunk");
        }
        continue;
      case Expected::kEnd:
        Check(err.IsEndOfStream(), "the end of the stream");
        return;
      case Expected::kReadError:
        Check(err.IsReadError(), "the shared read error");
        return;
      case Expected::kWrongMagic:
      case Expected::kUnknownType:
        Check(err && !err.IsReadError() &&
                  !err.IsEndOfStream() &&
                  err.Text() == (expected.kind == Expected::kWrongMagic
                                     ? tarnwick::reasons::kWrongChunkMagic
                                     : tarnwick::reasons::kUnknownChunkType),
              "a new format error");
        return;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::KeepDiagnosticsVisible();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  const Feed feeds[] = {
      {SIZE_MAX, MemorySource::kEnd, 0},
      {1, MemorySource::kEnd, 0},
      {3, MemorySource::kFail, 0},
      {7, MemorySource::kEndWithLastBytes, 0},
      {SIZE_MAX, MemorySource::kEndWithLastBytes, 16},
      {5, MemorySource::kFail, 64},
  };
  for (const Feed& feed : feeds) readAll(in, feed);
  return 0;
}
