/*
 * Keeps a stream in a ring addressed by ever-growing stream offsets, which place() turns into
 * memory positions. Read and Take first end the previous loan, then hand out bytes from begin_ and
 * move it on, while readOnce appends at end_. ReadAhead may run while a view is still lent, so it
 * neither moves bytes nor replaces the ring; that happens only in fill and reserve, after
 * release().
 */
#include "tarnwick/input/read_ahead.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

namespace tarnwick {
namespace {

class PlainMemory : public RingMemory {
 public:
  PlainMemory(char* data, std::size_t size) : data_(data), size_(size) {}
  char* data() const override { return data_.get(); }
  std::size_t size() const override { return size_; }
  bool mirrored() const override { return false; }

 private:
  std::unique_ptr<char[]> data_;
  std::size_t size_;
};

}  // namespace

std::unique_ptr<RingMemory> PlainRingMemory(std::size_t size) {
  char* data = new (std::nothrow) char[size];
  if (data == nullptr) return nullptr;
  return std::make_unique<PlainMemory>(data, size);
}

ReadAheadSource::ReadAheadSource(ByteSource& source, RingAllocator allocate,
                                 MemoryProbe memory, std::size_t startSize,
                                 std::size_t room)
    : source_(source),
      allocate_(std::move(allocate)),
      memory_(std::move(memory)),
      startSize_(startSize),
      room_(room) {}

void ReadAheadSource::release() {
  lent_ = begin_;
  // With nothing unread, plain memory starts again at its front, so the whole ring is free without
  // moving a byte.
  if (begin_ == end_) origin_ = begin_;
}

char* ReadAheadSource::place(std::uint64_t at) const {
  std::uint64_t size = ring_->size();
  return ring_->data() +
         (ring_->mirrored() ? at % size : at - origin_);
}

// Reads never run through the second copy of mirrored memory, so that only
// the views that cross the ring's end touch it.
std::size_t ReadAheadSource::space() const {
  std::uint64_t size = ring_->size();
  if (!ring_->mirrored()) return static_cast<std::size_t>(origin_ + size - end_);
  // The first term protects the lent bytes, the second stops at the end of the first copy. With
  // size 8, lent_ 3 and end_ 6, 5 bytes are free but only 2 fit before the end.
  return static_cast<std::size_t>(
      std::min(lent_ + size - end_, size - end_ % size));
}

// Called with nothing lent, so the unread bytes are the only ones to keep.
bool ReadAheadSource::reserve(std::size_t size) {
  if (ring_ && ring_->size() >= size) return true;
  std::uint64_t growth = size - (ring_ ? ring_->size() : 0);
  std::uint64_t left = memory_ ? memory_() : UINT64_MAX;
  // With 800 bytes left, growth of up to 700 is accepted.
  if (growth > left - left / 8) return false;
  std::unique_ptr<RingMemory> grown = allocate_ ? allocate_(size) : nullptr;
  if (!grown) grown = PlainRingMemory(size);
  if (!grown) return false;
  // The old ring stays alive until its unread bytes are copied, and `from` must be worked out
  // before origin_ changes.
  std::unique_ptr<RingMemory> old = std::exchange(ring_, std::move(grown));
  const char* from = old ? old->data() + (old->mirrored()
                                              ? begin_ % old->size()
                                              : begin_ - origin_)
                         : nullptr;
  origin_ = begin_;
  if (old) {
    std::memcpy(place(begin_), from, static_cast<std::size_t>(end_ - begin_));
  }
  return true;
}

void ReadAheadSource::readOnce(std::size_t most) {
  ReadResult r = source_.Read(place(end_), std::min(space(), most));
  end_ += r.n;
  // A status can come with bytes, so it waits here until those have been handed out.
  if (r.status != ReadResult::kOk) pending_ = r.status;
}

// Called with nothing lent and `want` no larger than the ring.
bool ReadAheadSource::fill(std::size_t want) {
  while (end_ - begin_ < want) {
    if (pending_ != ReadResult::kOk) return false;
    if (space() == 0) {
      // Plain memory only: a mirrored ring always has room behind what
      // it holds.
      std::memmove(ring_->data(), place(begin_),
                   static_cast<std::size_t>(end_ - begin_));
      origin_ = begin_;
    }
    readOnce(SIZE_MAX);
  }
  return true;
}

ReadResult ReadAheadSource::Read(char* buf, std::size_t n) {
  release();
  if (begin_ == end_) {
    if (pending_ != ReadResult::kOk) {
      return {0, std::exchange(pending_, ReadResult::kOk)};
    }
    // Nothing is unread here, so a large read can go straight into `buf` without upsetting the
    // order of bytes. The same path serves when no ring can be had.
    if (!reserve(startSize_) || n >= ring_->size()) return source_.Read(buf, n);
    readOnce(SIZE_MAX);
    if (begin_ == end_) return {0, std::exchange(pending_, ReadResult::kOk)};
  }
  std::size_t take =
      static_cast<std::size_t>(std::min<std::uint64_t>(n, end_ - begin_));
  std::memcpy(buf, place(begin_), take);
  begin_ += take;
  lent_ = begin_;
  return {take, ReadResult::kOk};
}

std::string_view ReadAheadSource::Take(std::size_t n) {
  release();
  if (!reserve(startSize_)) return {};
  // The first test keeps n + room_ from wrapping round to a small size.
  if (n > ring_->size() && (n > SIZE_MAX - room_ || !reserve(n + room_))) {
    return {};
  }
  // On failure begin_ has not moved, so Read can still deliver the bytes that did arrive, and then
  // the held status.
  if (!fill(n)) return {};
  std::string_view run(place(begin_), n);
  begin_ += n;
  return run;
}

void ReadAheadSource::ReadAhead() {
  if (!ring_ || pending_ != ReadResult::kOk || space() == 0) return;
  std::size_t ready = source_.Ready();
  if (ready > 0) readOnce(ready);
}

}  // namespace tarnwick
