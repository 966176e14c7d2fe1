// ReadAheadSource: a buffered source for a pipe that keeps the writer of
// the pipe going while the caller is busy with bytes it took earlier.
//
// Between two pieces of its own work the caller calls ReadAhead, which moves
// what the pipe holds already into a ring buffer, without ever waiting. A
// Take of a run of bytes (a whole payload) that fits in the ring is a view
// of the ring, filled from the source as far as needed: the bytes stay
// where they arrived, and the ring grows to hold a run larger than it is.
// Where the system maps one block of memory twice, back to back
// (RingMemory::mirrored), every run is contiguous wherever it starts and no
// byte in the ring ever moves; on plain memory the unread bytes are moved
// to the front when the end of the ring is reached.
//
// Bytes read ahead change nothing the caller sees: an end or failure of the
// source is held back until the bytes before it have been handed out, and
// the source is never asked for more than the ring has room for.
//
// Memory: the ring starts at `startSize` bytes and grows for a run of n
// bytes to n + `room` (or what the allocator rounds that up to), while
// the growth stays within
// seven eighths of the memory that `memory` says is left; the ring is
// never larger than the largest run taken plus `room`, and only the bytes
// that arrived are ever touched. A run the ring cannot hold is left to the
// caller's own reads (Take returns an empty view).
//
// Used by one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "tarnwick/input/source.h"

namespace tarnwick {

// Memory for a ring: size() bytes at data(). When mirrored(), the same
// bytes appear again right behind them, so that a run of up to size() bytes
// starting anywhere in the first copy is one contiguous view.
class RingMemory {
 public:
  virtual ~RingMemory() = default;
  virtual char* data() const = 0;
  virtual std::size_t size() const = 0;
  virtual bool mirrored() const = 0;
};

// Makes ring memory of at least the given size; null when it cannot.
using RingAllocator = std::function<std::unique_ptr<RingMemory>(std::size_t)>;

// Plain heap memory, not mirrored; null when memory runs out.
std::unique_ptr<RingMemory> PlainRingMemory(std::size_t size);

class ReadAheadSource : public ByteSource {
 public:
  static constexpr std::size_t kMiB = std::size_t{1} << 20;
  static constexpr std::size_t kStartSize = 4 * kMiB;
  // Room for reading ahead beyond the run in use. A producer slower than
  // the writes seldom fills more than what a widened pipe holds; a faster
  // one fills the room while a payload is written and then waits, and
  // the caller waits for it in turn when the next payload is not all
  // there. 8 MiB keeps a producer as fast as `cat` going through most of
  // the writing of a 10 MiB payload: on 1 GiB in 10 MiB payloads behind
  // `cat` the run took about 5% less time than with 4 MiB (though about
  // 10% more processor time: bytes read ahead longer before their use
  // have left the caches). Peak memory grows by the same amount.
  static constexpr std::size_t kRoom = 8 * kMiB;
  // How many more bytes of memory the process can fill.
  using MemoryProbe = std::function<std::uint64_t()>;

  // `allocate` makes the ring's memory (plain memory where it gives none).
  ReadAheadSource(ByteSource& source, RingAllocator allocate,
                  MemoryProbe memory, std::size_t startSize = kStartSize,
                  std::size_t room = kRoom);
  ReadAheadSource(const ReadAheadSource&) = delete;
  ReadAheadSource& operator=(const ReadAheadSource&) = delete;

  ReadResult Read(char* buf, std::size_t n) override;
  // The next `n` bytes as a view of the ring, waiting for the source as
  // long as they are not all there; empty, consuming nothing, when the
  // source ends or fails first or the ring cannot hold them.
  std::string_view Take(std::size_t n) override;
  void ReadAhead() override;

  // The ring's size, 0 before the first read.
  std::size_t RingSize() const { return ring_ ? ring_->size() : 0; }

 private:
  // Ends the loan of the bytes handed out last.
  void release();
  // Makes the ring at least `size` bytes; false when it cannot.
  bool reserve(std::size_t size);
  // Reads from the source into the ring until `want` bytes are unread;
  // false when the source ends or fails first.
  bool fill(std::size_t want);
  // One read of the source into the ring, of at most `most` bytes.
  void readOnce(std::size_t most);
  // Where byte `at` of the stream lies in the ring.
  char* place(std::uint64_t at) const;
  // How many bytes can be read into the ring in one piece at its end.
  std::size_t space() const;

  ByteSource& source_;
  RingAllocator allocate_;
  MemoryProbe memory_;
  std::size_t startSize_;
  std::size_t room_;
  std::unique_ptr<RingMemory> ring_;
  // Offsets in the stream: the bytes in the ring are [lent_, end_), of
  // which [lent_, begin_) were handed out last and are still in use and
  // [begin_, end_) are unread. Plain memory holds byte `origin_` at its
  // start.
  std::uint64_t lent_ = 0;
  std::uint64_t begin_ = 0;
  std::uint64_t end_ = 0;
  std::uint64_t origin_ = 0;
  ReadResult::Status pending_ = ReadResult::kOk;
};

}  // namespace tarnwick
