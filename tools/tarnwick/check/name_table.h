// NameTable: distinct byte strings (names), numbered 0, 1, 2, ... in the
// order they are added, each with a number its owner gives it (its value).
// The bytes of all names sit in one buffer and a FlatIndex of their hashes
// finds them: adding a name allocates nothing as a rule, and a lookup
// reads a few lines of the processor's cache. Names are added, never
// removed. Used by one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tarnwick/index/flat_index.h"

namespace tarnwick::check {

class NameTable {
 public:
  static constexpr std::uint32_t kNone = FlatIndex::kNone;

  // A name with its hash, worked out once for any number of lookups in
  // any tables. The name's bytes must outlive the key.
  struct Key {
    explicit Key(std::string_view n)
        : name(n), hash(std::hash<std::string_view>()(n)) {}
    // The key of `n`, with `other`'s hash when the bytes are the same.
    static Key Of(std::string_view n, const Key& other) {
      return n == other.name ? Key(n, other.hash) : Key(n);
    }
    std::string_view name;
    std::uint64_t hash;

   private:
    Key(std::string_view n, std::uint64_t h) : name(n), hash(h) {}
  };

  // The number of `key`'s name; kNone when it has not been added.
  std::uint32_t Find(const Key& key) const {
    return index_.Find(key.hash, [&](std::uint32_t n) { return Name(n) == key.name; });
  }

  // The number of `key`'s name, which is added with `value` when it is
  // not there yet; `added` tells which.
  // REQUIRES: fewer than kNone names.
  std::uint32_t Insert(const Key& key, std::uint32_t value, bool& added);

  std::string_view Name(std::uint32_t number) const {
    std::size_t begin = entries_[number].offset;
    std::size_t end = number + 1 < entries_.size() ? entries_[number + 1].offset
                                                   : bytes_.size();
    return std::string_view(bytes_).substr(begin, end - begin);
  }
  std::uint32_t Value(std::uint32_t number) const { return entries_[number].value; }
  std::size_t size() const { return entries_.size(); }

 private:
  // A name runs from its offset in bytes_ to the next name's.
  struct Entry {
    std::size_t offset;
    std::uint32_t value;
  };

  FlatIndex index_;
  std::string bytes_;
  std::vector<Entry> entries_;
};

}  // namespace tarnwick::check
