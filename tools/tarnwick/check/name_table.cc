/*
 * Adds a name under the next free number, or gives back the number it already has with `added`
 * false and its stored value unchanged.
 */
#include "tarnwick/check/name_table.h"

namespace tarnwick::check {

std::uint32_t NameTable::Insert(const Key& key, std::uint32_t value,
                                bool& added) {
  std::uint32_t number = Find(key);
  added = number == kNone;
  if (!added) return number;
  number = static_cast<std::uint32_t>(entries_.size());
  entries_.push_back(Entry{bytes_.size(), value});
  bytes_.append(key.name);
  index_.Add(key.hash, number);
  return number;
}

}  // namespace tarnwick::check
