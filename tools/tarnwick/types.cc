#include "types.h"

#include <algorithm>

namespace tarnwick {

const Error ErrXbstreamRead = Error::New("xbstream read error");
const Error ErrEndOfStream = Error::New("EOF");

bool PayloadBuffer::Reserve(std::size_t capacity) {
  if (capacity <= capacity_) return true;
  // realloc keeps the bytes and, for large blocks, moves pages instead of
  // copying them. On failure the old block stays ours.
  char* old = data_.release();
  void* grown = std::realloc(old, capacity);
  if (grown == nullptr) {
    data_.reset(old);
    return false;
  }
  data_.reset(static_cast<char*>(grown));
  capacity_ = capacity;
  return true;
}

std::string_view Chunk::Read(std::size_t max) {
  std::size_t n = std::min(max, payload_.size() - read_);
  std::string_view piece(payload_.data() + read_, n);
  read_ += n;
  return piece;
}

}  // namespace tarnwick
