// The xbstream chunk format: types, constants and the reader's named errors.
//
// An archive is chunks laid end to end, each beginning with ChunkMagic. All
// numbers are unsigned little-endian:
//
//   magic[8] flags[1] type[1] path_len[4] path[path_len]
//   then, for every type but ChunkTypeEnd:
//   pay_len[8] pay_offset[8] checksum[4] payload[pay_len]
//
// A Chunk owns its path and its payload; it is handed out by XbReader::Next
// and belongs to the caller, who may keep it on any thread, or hand it to
// the next Next to lend it its payload storage.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "byte_buffer.h"
#include "error.h"

namespace tarnwick {

using ChunkFlag = std::uint8_t;
using ChunkType = std::uint8_t;

// Lets a chunk of unknown type through the reader instead of failing it.
inline constexpr ChunkFlag FlagAcceptUnknown = 0x01;

inline constexpr ChunkType ChunkTypePayload = 0x50;  // 'P'
inline constexpr ChunkType ChunkTypeEnd = 0x45;      // 'E'
inline constexpr ChunkType ChunkTypeUnknown = 0x00;

inline constexpr std::string_view ChunkMagic = "XBSTCK01";

// Sizes of the fixed parts of a chunk on the wire.
inline constexpr std::int64_t kChunkHeadSize = 14;    // magic..path_len
inline constexpr std::int64_t kPayloadFieldsSize = 20;  // pay_len..checksum

// Every shortfall or failure of the source inside a chunk. Compared by
// identity; its text is "xbstream read error".
extern const Error ErrXbstreamRead;

// The input ended cleanly before the first byte of a chunk. Not a failure:
// callers compare against it by identity and stop successfully.
extern const Error ErrEndOfStream;

struct ChunkHeader {
  char Magic[8] = {};
  ChunkFlag Flags = 0;
  ChunkType Type = ChunkTypeUnknown;  // one of the three ChunkType values
  std::uint32_t PathLen = 0;
  std::string Path;  // PathLen raw bytes, no terminator
  std::uint64_t PayLen = 0;
  std::uint64_t PayOffset = 0;
  std::uint32_t Checksum = 0;
};

// One decoded chunk: its header fields and a reader of its payload.
class Chunk : public ChunkHeader {
 public:
  Chunk() = default;
  Chunk(ChunkHeader header, ByteBuffer payload)
      : ChunkHeader(std::move(header)), payload_(std::move(payload)) {}

  // Takes the payload's storage out of the chunk, for the next chunk to
  // reuse; the chunk is left without payload.
  ByteBuffer TakeStorage();

  // The payload's next bytes, at most `max` of them, in wire order. Empty
  // once the payload has been handed out (and for an end chunk). The view
  // stays valid as long as the chunk.
  std::string_view Read(std::size_t max);

 private:
  ByteBuffer payload_;
  std::size_t read_ = 0;
};

}  // namespace tarnwick
