#include "tarnwick/format/reader.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tarnwick {

XbReader::XbReader(ByteSource& source, MemoryProbe memory)
    : ChunkDecoder(source, std::move(memory)) {}

Error XbReader::Next(Chunk& chunk) {
  chunk.Reset();
  Error err = decode(chunk);
  if (err) chunk.Reset();
  return err;
}

// The payload is left where it is when the source holds it whole, else
// copied into the chunk's storage.
Error XbReader::decode(Chunk& chunk) {
  if (Error err = decodeHeader(chunk, chunk.Storage())) return err;
  if (chunk.Type == ChunkTypeEnd || chunk.PayLen == 0) return Error();
  std::string_view held = reader_.Take(static_cast<std::size_t>(chunk.PayLen));
  if (held.empty()) {
    ByteBuffer& buffer = chunk.Storage();
    if (Error err = readExact(chunk.PayLen, "payload", buffer)) return err;
    held = std::string_view(buffer.data(), buffer.size());
  }
  chunk.SetPayload(held);
  advance(static_cast<std::int64_t>(chunk.PayLen));
  return Error();
}

}  // namespace tarnwick
