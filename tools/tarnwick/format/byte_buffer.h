// ByteBuffer: a heap block of bytes that grows without zero-filling.
//
// The reader fills one with a chunk's path and then its payload; it keeps
// its capacity when emptied, so that one buffer serves a whole run and
// grows to the largest payload. Used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <utility>

namespace tarnwick {

class ByteBuffer {
 public:
  ByteBuffer() = default;
  // A moved-from buffer is empty and holds no storage.
  ByteBuffer(ByteBuffer&& other) noexcept
      : data_(std::move(other.data_)),
        size_(std::exchange(other.size_, 0)),
        capacity_(std::exchange(other.capacity_, 0)) {}
  ByteBuffer& operator=(ByteBuffer&& other) noexcept {
    data_ = std::move(other.data_);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    return *this;
  }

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

}  // namespace tarnwick
