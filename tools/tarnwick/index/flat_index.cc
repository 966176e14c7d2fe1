/*
 * Sizes, fills and doubles the slot array that Find walks; its length stays a power of two, and
 * mask_ and shift_ must change with it.
 */
#include "tarnwick/index/flat_index.h"

#include <utility>

namespace tarnwick {
namespace {

constexpr int kMinBits = 4;

}  // namespace

FlatIndex::FlatIndex(std::size_t expected) {
  // At least 16 slots, which take 12 entries; expecting 13 gives 5 bits, 32 slots.
  int bits = kMinBits;
  while (!fits(expected, std::size_t{1} << bits)) ++bits;
  slots_.assign(std::size_t{1} << bits, Slot{0, kNone});
  mask_ = slots_.size() - 1;
  shift_ = 32 - bits;
}

void FlatIndex::Add(std::uint64_t hash, std::uint32_t number) {
  if (!fits(size_ + 1, slots_.size())) grow();
  place(tagOf(hash), number);
  ++size_;
}

void FlatIndex::place(std::uint32_t tag, std::uint32_t entry) {
  std::size_t i = slotOf(tag);
  while (slots_[i].entry != kNone) i = (i + 1) & mask_;
  slots_[i] = Slot{tag, entry};
}

void FlatIndex::grow() {
  std::vector<Slot> old(slots_.size() * 2, Slot{0, kNone});
  std::swap(old, slots_);
  mask_ = slots_.size() - 1;
  // One more bit now picks a slot, so stored tags are placed anew.
  --shift_;
  for (const Slot& slot : old) {
    if (slot.entry != kNone) place(slot.tag, slot.entry);
  }
}

}  // namespace tarnwick
