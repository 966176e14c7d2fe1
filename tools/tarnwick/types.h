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
// and belongs to the caller, who may keep it on any thread.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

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

inline std::uint32_t DecodeFixed32(const unsigned char* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 |
         std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

inline std::uint64_t DecodeFixed64(const unsigned char* p) {
  return std::uint64_t{DecodeFixed32(p)} |
         std::uint64_t{DecodeFixed32(p + 4)} << 32;
}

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

// A heap buffer that grows without zero-filling; the payload of one chunk.
class PayloadBuffer {
 public:
  PayloadBuffer() = default;

  // Makes room for at least `capacity` bytes, keeping the first size()
  // bytes. Returns false (and changes nothing) when memory runs out.
  bool Reserve(std::size_t capacity);

  char* data() { return data_.get(); }
  const char* data() const { return data_.get(); }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  // REQUIRES: size <= capacity().
  void set_size(std::size_t size) { size_ = size; }

 private:
  struct Free {
    void operator()(char* p) const { std::free(p); }
  };
  std::unique_ptr<char, Free> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// One decoded chunk: its header fields and a reader of its payload.
class Chunk : public ChunkHeader {
 public:
  Chunk() = default;
  Chunk(ChunkHeader header, PayloadBuffer payload)
      : ChunkHeader(std::move(header)), payload_(std::move(payload)) {}

  // The payload's next bytes, at most `max` of them, in wire order. Empty
  // once the payload has been handed out (and for an end chunk). The view
  // stays valid as long as the chunk.
  std::string_view Read(std::size_t max);

 private:
  PayloadBuffer payload_;
  std::size_t read_ = 0;
};

}  // namespace tarnwick
