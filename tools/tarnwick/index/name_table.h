// NameTable: distinct byte strings (names), numbered 0, 1, 2, ... in the
// order they are added, each with a Value its owner keeps there. The bytes
// of all names sit in one buffer and a FlatIndex of their hashes finds
// them: adding a name allocates nothing as a rule, and a lookup reads a
// few lines of the processor's cache. Names are added, never removed.
// Used by one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "tarnwick/index/block_vector.h"
#include "tarnwick/index/flat_index.h"

namespace tarnwick {

// A name with its hash, worked out once for any number of lookups in any
// tables. The name's bytes must outlive the key.
struct NameKey {
  explicit NameKey(std::string_view n)
      : name(n), hash(std::hash<std::string_view>()(n)) {}
  std::string_view name;
  std::uint64_t hash;
};

template <typename Value>
class NameTable {
 public:
  static constexpr std::uint32_t kNone = FlatIndex::kNone;

  // Room for `expected` names before the index first grows.
  explicit NameTable(std::size_t expected = 0) : index_(expected) {}

  // The number of `key`'s name; kNone when it has not been added.
  std::uint32_t Find(const NameKey& key) const {
    std::size_t slot = 0;
    return Find(key, slot);
  }

  // Find, which also sets `slot` for an InsertAt of the same key.
  std::uint32_t Find(const NameKey& key, std::size_t& slot) const {
    return index_.Find(
        key.hash, [&](std::uint32_t n) { return Name(n) == key.name; }, slot);
  }
  // Adds `key`'s name, which a Find that set `slot` did not find, when
  // nothing was added since; its number.
  std::uint32_t InsertAt(const NameKey& key, std::size_t slot) {
    auto number = static_cast<std::uint32_t>(entries_.size());
    index_.AddAt(key.hash, slot, number);
    entries_.emplace_back().offset = bytes_.size();
    bytes_.append(key.name);
    return number;
  }

  // The number of `key`'s name, which is added with a Value made by
  // default when it is not there yet.
  // REQUIRES: fewer than kNone names.
  std::uint32_t Insert(const NameKey& key) {
    std::size_t slot = 0;
    std::uint32_t number = Find(key, slot);
    return number != kNone ? number : InsertAt(key, slot);
  }

  std::string_view Name(std::uint32_t number) const {
    std::size_t begin = entries_[number].offset;
    std::size_t end =
        number + 1 < entries_.size() ? entries_[number + 1].offset : bytes_.size();
    return std::string_view(bytes_).substr(begin, end - begin);
  }
  // Valid until the next Insert.
  Value& At(std::uint32_t number) { return entries_[number].value; }
  const Value& At(std::uint32_t number) const { return entries_[number].value; }
  std::size_t size() const { return entries_.size(); }

 private:
  // A name runs from its offset in bytes_ to the next name's.
  struct Entry {
    std::size_t offset = 0;
    Value value;
  };

  FlatIndex index_;
  std::string bytes_;
  BlockVector<Entry> entries_;
};

}  // namespace tarnwick
