// FlatIndex: finds entries that its owner keeps numbered (in a vector, say)
// by a hash of their keys. One array of slots, each a 32-bit tag folded
// from the hash and a 32-bit entry number, open addressing with linear
// probing, at most three quarters full; it doubles when it would fill
// further. A lookup reads one or two lines of the processor's cache as a
// rule, and nothing is allocated per entry. Entries are added, never
// removed. Used by one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarnwick {

class FlatIndex {
 public:
  static constexpr std::uint32_t kNone = UINT32_MAX;

  // Room for `expected` entries before the first growth.
  explicit FlatIndex(std::size_t expected = 0);

  // The number of an entry added under `hash` for which `same(number)`
  // holds; kNone when there is none, and `slot` is then where the walk
  // ended: the slot that AddAt puts such an entry in.
  template <typename Same>
  std::uint32_t Find(std::uint64_t hash, Same same, std::size_t& slot) const {
    std::uint32_t tag = tagOf(hash);
    for (slot = slotOf(tag);; slot = (slot + 1) & mask_) {
      const Slot& at = slots_[slot];
      if (at.entry == kNone) return kNone;
      if (at.tag == tag && same(at.entry)) return at.entry;
    }
  }
  template <typename Same>
  std::uint32_t Find(std::uint64_t hash, Same same) const {
    std::size_t slot = 0;
    return Find(hash, same, slot);
  }

  // Adds the entry `number` (not kNone) under `hash`.
  // REQUIRES: Find finds no entry of the same key.
  void Add(std::uint64_t hash, std::uint32_t number);

  // Add, at the `slot` that a Find of `hash` that found nothing set, when
  // nothing was added since: the walk is not made again.
  void AddAt(std::uint64_t hash, std::size_t slot, std::uint32_t number) {
    if (!fits(size_ + 1, slots_.size())) {
      Add(hash, number);
      return;
    }
    slots_[slot] = Slot{tagOf(hash), number};
    ++size_;
  }

  std::size_t size() const { return size_; }

 private:
  struct Slot {
    std::uint32_t tag;
    std::uint32_t entry;
  };

  static std::uint32_t tagOf(std::uint64_t hash) {
    return static_cast<std::uint32_t>(hash ^ (hash >> 32));
  }
  // Fibonacci hashing: the top bits of the tag times 2^32 / phi, so that
  // tags that differ only in their low bits still spread.
  std::size_t slotOf(std::uint32_t tag) const {
    return static_cast<std::uint32_t>(tag * 0x9E3779B9u) >> shift_;
  }
  // Whether `size` entries fit in `slots` slots: at most three quarters
  // full, so that a key that is missing ends its walk within a few slots.
  static bool fits(std::size_t size, std::size_t slots) { return 4 * size <= 3 * slots; }
  void place(std::uint32_t tag, std::uint32_t entry);
  void grow();

  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
  int shift_ = 0;
  std::size_t size_ = 0;
};

}  // namespace tarnwick
