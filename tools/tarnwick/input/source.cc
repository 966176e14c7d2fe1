/*
 * Serves small reads from one block, refilled only when it is empty, and lets large ones past it.
 * The unread bytes are [begin_, end_); a status that came with them waits in pending_ until Read
 * reports it.
 */
#include "tarnwick/input/source.h"

#include <cstring>

namespace tarnwick {

BufferedSource::BufferedSource(ByteSource& source, std::size_t block)
    : source_(source), block_(new char[block]), blockSize_(block) {}

bool BufferedSource::refill() {
  if (pending_ != ReadResult::kOk) return false;
  ReadResult r = source_.Read(block_.get(), blockSize_);
  begin_ = 0;
  end_ = r.n;
  pending_ = r.status;
  return r.n > 0;
}

ReadResult BufferedSource::Read(char* buf, std::size_t n) {
  if (begin_ == end_) {
    if (pending_ == ReadResult::kOk && n >= blockSize_) return source_.Read(buf, n);
    if (!refill()) {
      ReadResult::Status status = pending_;
      // Cleared once reported, so that the next Read asks the source again.
      pending_ = ReadResult::kOk;
      return {0, status};
    }
  }
  std::size_t take = n < end_ - begin_ ? n : end_ - begin_;
  std::memcpy(buf, block_.get() + begin_, take);
  begin_ += take;
  // kOk even with an end pending: 10 unread bytes and n = 100 give 10, then the end.
  return {take, ReadResult::kOk};
}

std::string_view BufferedSource::Take(std::size_t n) {
  if (end_ - begin_ < n) return {};
  std::string_view held(block_.get() + begin_, n);
  begin_ += n;
  return held;
}

std::string_view BufferedSource::TakeSome(std::size_t n) {
  // A failed refill leaves its status in pending_ for the next Read.
  if (begin_ == end_ && (n >= blockSize_ || !refill())) return {};
  std::size_t take = n < end_ - begin_ ? n : end_ - begin_;
  std::string_view held(block_.get() + begin_, take);
  begin_ += take;
  return held;
}

std::optional<std::uint64_t> BufferedSource::Remaining() const {
  return withBlock(source_.Remaining());
}

std::optional<std::uint64_t> BufferedSource::Recount() {
  return withBlock(source_.Recount());
}

std::optional<std::uint64_t> BufferedSource::withBlock(
    std::optional<std::uint64_t> behind) const {
  // Unknown stays unknown, whatever the block holds.
  if (!behind) return std::nullopt;
  return (end_ - begin_) + *behind;
}

}  // namespace tarnwick
