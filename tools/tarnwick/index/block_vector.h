// BlockVector: entries numbered 0, 1, 2, ... in the order they are added,
// kept in blocks of 1024 that are made as they are needed and never move:
// an entry stays where it is while more are added, each entry's memory is
// first touched when the entry is made, a number finds its entry by a
// shift and a mask, and a thousand entries cost one allocation. Entries
// are added, never removed. Used by one thread.
#pragma once

#include <cstddef>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

namespace tarnwick {

template <typename T>
class BlockVector {
 public:
  BlockVector() = default;
  BlockVector(const BlockVector&) = delete;
  BlockVector& operator=(const BlockVector&) = delete;
  BlockVector(BlockVector&& other) noexcept
      : blocks_(std::move(other.blocks_)), size_(std::exchange(other.size_, 0)) {
    other.blocks_.clear();
  }
  BlockVector& operator=(BlockVector&& other) noexcept {
    if (this != &other) {
      release();
      blocks_ = std::move(other.blocks_);
      other.blocks_.clear();
      size_ = std::exchange(other.size_, 0);
    }
    return *this;
  }
  ~BlockVector() { release(); }

  // A new last entry, made from `args`.
  template <typename... Args>
  T& emplace_back(Args&&... args) {
    if ((size_ & kMask) == 0) blocks_.push_back(Alloc().allocate(kBlock));
    T* slot = &blocks_[size_ >> kBits][size_ & kMask];
    std::construct_at(slot, std::forward<Args>(args)...);
    ++size_;
    return *slot;
  }

  // Removes the last entry. REQUIRES: not empty.
  void pop_back() {
    --size_;
    std::destroy_at(&(*this)[size_]);
    if ((size_ & kMask) == 0) {
      Alloc().deallocate(blocks_.back(), kBlock);
      blocks_.pop_back();
    }
  }

  T& operator[](std::size_t number) {
    return blocks_[number >> kBits][number & kMask];
  }
  const T& operator[](std::size_t number) const {
    return blocks_[number >> kBits][number & kMask];
  }
  T& back() { return (*this)[size_ - 1]; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  // The entries in the order of their numbers.
  template <typename Owner, typename Entry>
  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = Entry*;
    using reference = Entry&;
    Iterator() = default;
    Iterator(Owner* owner, std::size_t number) : owner_(owner), number_(number) {}
    Entry& operator*() const { return (*owner_)[number_]; }
    Entry* operator->() const { return &(*owner_)[number_]; }
    Iterator& operator++() {
      ++number_;
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++number_;
      return before;
    }
    bool operator==(const Iterator& other) const { return number_ == other.number_; }

   private:
    Owner* owner_ = nullptr;
    std::size_t number_ = 0;
  };
  using iterator = Iterator<BlockVector, T>;
  using const_iterator = Iterator<const BlockVector, const T>;
  iterator begin() { return iterator(this, 0); }
  iterator end() { return iterator(this, size_); }
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, size_); }

 private:
  using Alloc = std::allocator<T>;
  static constexpr int kBits = 10;
  static constexpr std::size_t kBlock = std::size_t{1} << kBits;
  static constexpr std::size_t kMask = kBlock - 1;

  void release() {
    for (std::size_t i = 0; i < size_; ++i) std::destroy_at(&(*this)[i]);
    for (T* block : blocks_) Alloc().deallocate(block, kBlock);
    blocks_.clear();
    size_ = 0;
  }

  std::vector<T*> blocks_;
  std::size_t size_ = 0;
};

}  // namespace tarnwick
