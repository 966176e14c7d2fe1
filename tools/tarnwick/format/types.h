// The xbstream chunk format: types, constants and the reader's named errors.
//
// An archive is chunks laid end to end, each beginning with ChunkMagic. All
// numbers are unsigned little-endian:
//
//   magic[8] flags[1] type[1] path_len[4] path[path_len]
//   then, for every type but ChunkTypeEnd:
//   pay_len[8] pay_offset[8] checksum[4] payload[pay_len]
//
// A Chunk is filled by XbReader::Next and belongs to the caller. Its payload
// is whole in memory, in the chunk's own storage or in the buffer of the
// source that it came from, until the chunk or that source is handed to the
// next Next; the chunk keeps its path's and its storage's capacity for the
// next chunk decoded into it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

#include "tarnwick/format/byte_buffer.h"
#include "tarnwick/messages/error_value.h"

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

// Every shortfall or failure of the source inside a chunk: the code kRead
// (IsReadError), the text "xbstream read error".
extern const Error ErrXbstreamRead;

// The input ended cleanly before the first byte of a chunk: the code
// kEndOfStream (IsEndOfStream). Not a failure: callers that see it stop
// successfully.
extern const Error ErrEndOfStream;

struct ChunkHeader {
  // Empties every field, keeping the capacity of the path.
  void Reset() {
    std::fill(std::begin(Magic), std::end(Magic), '\0');
    Flags = 0;
    Type = ChunkTypeUnknown;
    PathLen = 0;
    Path.clear();
    PayLen = 0;
    PayOffset = 0;
    Checksum = 0;
  }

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
  // Empties the header fields and the payload, keeping the capacity of the
  // path and of the storage.
  void Reset();

  // Where a payload that the source does not hold whole is copied to.
  ByteBuffer& Storage() { return storage_; }

  // Makes `bytes` the payload that Read hands out.
  void SetPayload(std::string_view bytes) {
    payload_ = bytes;
    read_ = 0;
  }

  // The payload's next bytes, at most `max` of them, in wire order. Empty
  // once the payload has been handed out (and for an end chunk).
  std::string_view Read(std::size_t max);

 private:
  ByteBuffer storage_;
  std::string_view payload_;
  std::size_t read_ = 0;
};

}  // namespace tarnwick
