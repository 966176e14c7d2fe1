/*
 * Writes everything of a chunk but its payload. Both public encoders start with encodeHead; the
 * pointer it returns is where an end chunk stops and where a payload chunk's length, offset and
 * checksum go.
 */
#include "tarnwick/format/encoder.h"

#include <cstring>

#include "tarnwick/checksum/crc32.h"
#include "tarnwick/format/little_endian.h"
#include "tarnwick/format/types.h"

namespace tarnwick {
namespace {

constexpr auto kHead = static_cast<std::size_t>(kChunkHeadSize);
constexpr auto kFields = static_cast<std::size_t>(kPayloadFieldsSize);

// Magic, flags, type and path length; then the path. Returns where the
// path ends.
unsigned char* encodeHead(char* chunk, std::string_view path, ChunkType type) {
  auto* at = reinterpret_cast<unsigned char*>(chunk);
  std::memcpy(at, ChunkMagic.data(), ChunkMagic.size());
  at[8] = 0;
  at[9] = type;
  EncodeFixed32(at + 10, static_cast<std::uint32_t>(path.size()));
  // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
  if (!path.empty()) std::memcpy(at + kHead, path.data(), path.size());
  return at + kHead + path.size();
}

}  // namespace

std::size_t PayloadChunkHead(std::string_view path) {
  return kHead + path.size() + kFields;
}

std::size_t EndChunkSize(std::string_view path) {
  return kHead + path.size();
}

void EncodePayloadChunk(char* chunk, std::string_view path,
                        std::uint64_t offset, std::size_t length) {
  unsigned char* fields = encodeHead(chunk, path, ChunkTypePayload);
  EncodeFixed64(fields, length);
  EncodeFixed64(fields + 8, offset);
  // Reads the payload in place, so it must already stand there: for a 3-byte path, at chunk + 14 +
  // 3 + 20 = 37.
  EncodeFixed32(fields + 16, Crc32Update(0, fields + kFields, length));
}

void EncodeEndChunk(char* chunk, std::string_view path) {
  encodeHead(chunk, path, ChunkTypeEnd);
}

}  // namespace tarnwick
