// ChunkScanner: the chunk stream as headers and payload pieces, for a
// reader that looks at every byte but keeps none: it holds no payload
// whole, so its memory stays the same whatever the archive.
//
// Each Next decodes and checks one chunk's header exactly as XbReader does
// (ChunkDecoder, decoder.h); the chunk's payload then comes through Piece
// in pieces of at most kPiece bytes, wire order. A payload that the
// caller leaves unread is read and dropped by the next Next. Pos counts the header's pieces as ChunkDecoder does and each
// payload piece as it is handed out, so that it moves with the reading of
// a large payload.
//
// Threads: Next and Piece run on one thread only; Pos may be called from
// any thread at any time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "tarnwick/format/byte_buffer.h"
#include "tarnwick/format/decoder.h"
#include "tarnwick/format/types.h"
#include "tarnwick/input/source.h"
#include "tarnwick/messages/error_value.h"

namespace tarnwick {

class ChunkScanner : public ChunkDecoder {
 public:
  static constexpr std::size_t kPiece = std::size_t{1} << 20;

  // The source is lent, not owned; it must outlive the scanner. `memory`
  // bounds the buffer of a long path, as for XbReader.
  explicit ChunkScanner(ByteSource& source, MemoryProbe memory = nullptr);

  // Consumes what is left of the current chunk's payload, then decodes the
  // next chunk's header into `header`. Returns what XbReader::Next returns
  // for that header: no error, ErrEndOfStream, ErrXbstreamRead, or a new
  // "wrong chunk magic" or "unknown chunk type" error.
  Error Next(ChunkHeader& header);

  // The next piece of the current chunk's payload, a view valid until the
  // next call; empty once the payload has been handed out, and for an end
  // chunk. ErrXbstreamRead when the input ends or fails first.
  Error Piece(std::string_view& piece);

 private:
  std::uint64_t left_ = 0;  // payload bytes of the current chunk not yet handed out
  ByteBuffer path_;
  std::unique_ptr<char[]> piece_;
};

}  // namespace tarnwick
