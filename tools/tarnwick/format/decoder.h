// ChunkDecoder: what every reader of the chunk stream shares, the decoding
// of a chunk's header and every check made on it.
//
// Decodes one chunk's fixed fields and path from a source: the magic
// (ErrEndOfStream when the input ends before its first byte, "wrong chunk
// magic" when it differs), the flags and the type (a type that is neither
// payload nor end is "unknown chunk type" unless FlagAcceptUnknown is set),
// the path length and the path, and, for every type but the end chunk,
// the payload length, offset and checksum. Any other shortfall or failure
// of the source inside these is ErrXbstreamRead. What follows the header,
// the payload, is for the reader that derives from it: XbReader reads it
// whole, ChunkScanner hands it out in pieces.
//
// Pos counts the source bytes of completely read pieces of chunks: 14 for
// magic, flags, type and path length together, then the path, then 20 for
// the three payload fields, then whatever the deriving reader counts of
// the payload. A failed header keeps the pieces completed before the
// failure.
//
// Threads: the decoding runs on one thread only and is the only writer of
// the position; Pos may be called from any thread at any time.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "tarnwick/format/byte_buffer.h"
#include "tarnwick/format/types.h"
#include "tarnwick/input/source.h"
#include "tarnwick/messages/error_value.h"

namespace tarnwick {

// The most memory that a buffer of the reader may take for one chunk's
// path or payload, of `available` bytes left: seven eighths, so that the
// rest of the process has room while it grows.
constexpr std::uint64_t BufferRoom(std::uint64_t available) {
  return available - available / 8;
}

class ChunkDecoder {
 public:
  // How many more bytes of memory the process can fill.
  using MemoryProbe = std::function<std::uint64_t()>;

  ChunkDecoder(const ChunkDecoder&) = delete;
  ChunkDecoder& operator=(const ChunkDecoder&) = delete;

  std::int64_t Pos() const { return pos_.load(std::memory_order_relaxed); }

 protected:
  // The source is lent, not owned; it must outlive the decoder. `memory`
  // tells how much memory is left for a growing buffer (the program hands
  // in what the system has left); without it the buffer grows until an
  // allocation fails.
  explicit ChunkDecoder(ByteSource& source, MemoryProbe memory = nullptr);
  ~ChunkDecoder() = default;

  // Decodes the header of the next chunk into `header`, which arrives
  // empty and may be left half filled on failure. A path that the source
  // does not hold whole is read through `scratch`.
  Error decodeHeader(ChunkHeader& header, ByteBuffer& scratch);

  // Reads exactly `len` bytes into `buf`, which keeps its capacity from
  // earlier chunks; `what` names them in the error of a length that does
  // not fit in memory. A length that runs past the known end of the input,
  // as the source tells it when asked again, fails at once with
  // ErrXbstreamRead, before any of it is read.
  Error readExact(std::uint64_t len, const char* what, ByteBuffer& buf);

  void advance(std::int64_t n) {
    pos_.store(pos_.load(std::memory_order_relaxed) + n,
               std::memory_order_relaxed);
  }

  ByteSource& reader_;

 private:
  MemoryProbe memory_;
  std::atomic<std::int64_t> pos_{0};
};

// Maps a type byte from the wire to ChunkTypePayload, ChunkTypeEnd or
// ChunkTypeUnknown.
ChunkType validateChunkType(std::uint8_t code);

}  // namespace tarnwick
