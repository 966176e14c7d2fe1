// XbReader: decodes an xbstream byte stream into chunks, one per Next.
//
// The reader counts in Pos the source bytes that belong to completely read
// pieces of chunks: 14 for magic, flags, type and path length together, then
// the path, then 20 for the three payload fields, then the payload. At every
// boundary between chunks Pos equals the bytes consumed; a failed Next keeps
// the pieces completed before the failure. The payload is read whole into
// memory before Next returns: left where it is when the source holds it
// whole in its buffer (BufferedSource::Take), else copied into the storage
// of the chunk passed in (so one buffer, grown to the largest payload,
// serves a whole run). A length beyond the known end of the input (asked
// again of the source first: a file can grow while it is read) fails
// before it is read; on an input of unknown size the buffer grows as the
// bytes arrive, bounded by the memory left to the process.
//
// Threads: Next runs on one thread only and is the only writer of the
// position; Pos may be called from any thread at any time.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <utility>

#include "tarnwick/format/byte_buffer.h"
#include "tarnwick/format/types.h"
#include "tarnwick/input/source.h"
#include "tarnwick/messages/error_value.h"

namespace tarnwick {

class XbReader {
 public:
  // How many more bytes of memory the process can fill.
  using MemoryProbe = std::function<std::uint64_t()>;

  // The source is lent, not owned; it must outlive the reader. `memory`
  // tells how much memory is left for a growing buffer (the program hands
  // in what the system has left); without it the buffer grows until an
  // allocation fails.
  explicit XbReader(ByteSource& source, MemoryProbe memory = nullptr);
  XbReader(const XbReader&) = delete;
  XbReader& operator=(const XbReader&) = delete;

  // Consumes one chunk. On success fills `chunk` with a new chunk, reusing
  // the path and payload storage of the chunk it held, and returns no
  // error. The payload may be a view of the source's buffer, valid until
  // the source is read again.
  // Otherwise returns ErrEndOfStream (the input ended before the first byte
  // of a chunk), ErrXbstreamRead (the input fell short or failed inside a
  // chunk, or a length runs past the known end of the input), a new "wrong
  // chunk magic" or "unknown chunk type" error, or a new error for a length
  // that cannot be held in memory; `chunk` is then left empty.
  Error Next(Chunk& chunk);

  std::int64_t Pos() const { return pos_.load(std::memory_order_relaxed); }

  // Lets the source read ahead, without waiting, while the caller works on
  // the chunk it holds (ByteSource::ReadAhead); the chunk stays valid.
  void ReadAhead() { reader_.ReadAhead(); }

 private:
  void advance(std::int64_t n) {
    pos_.store(pos_.load(std::memory_order_relaxed) + n,
               std::memory_order_relaxed);
  }

  // Next's work; `chunk` arrives empty and may be left half filled.
  Error decode(Chunk& chunk);
  Error readExact(std::uint64_t len, const char* what, ByteBuffer& buf);

  ByteSource& reader_;
  MemoryProbe memory_;
  std::atomic<std::int64_t> pos_{0};
};

inline XbReader NewXbReader(ByteSource& source,
                            XbReader::MemoryProbe memory = nullptr) {
  return XbReader(source, std::move(memory));
}

// Maps a type byte from the wire to ChunkTypePayload, ChunkTypeEnd or
// ChunkTypeUnknown.
ChunkType validateChunkType(std::uint8_t code);

}  // namespace tarnwick
