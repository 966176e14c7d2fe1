#include "tarnwick/format/byte_buffer.h"

namespace tarnwick {

bool ByteBuffer::Reserve(std::size_t capacity) {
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

}  // namespace tarnwick
