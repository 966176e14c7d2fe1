/*
 * Merges each payload's range into one file's coverage and reports what it wrote again. Add widens
 * begin_ and end_ while ranges overlap or touch; at the first gap it copies them into the map.
 * From then on addToMap does the work and the two numbers are no longer updated.
 */
#include "tarnwick/check/coverage.h"

#include <algorithm>
#include <iterator>
#include <memory>

namespace tarnwick::check {

Coverage::Again Coverage::Add(std::uint64_t begin, std::uint64_t end) {
  if (ranges_) return addToMap(begin, end);
  if (begin_ == end_) {
    begin_ = begin;
    end_ = end;
    return {};
  }
  if (begin > end_ || end < begin_) {
    ranges_ = std::make_unique<std::map<std::uint64_t, std::uint64_t>>();
    ranges_->emplace(begin_, end_);
    return addToMap(begin, end);
  }
  Again again;
  std::uint64_t from = std::max(begin, begin_);
  std::uint64_t to = std::min(end, end_);
  if (to > from) again = Again{to - from, from, to};
  begin_ = std::min(begin, begin_);
  end_ = std::max(end, end_);
  return again;
}

Coverage::Again Coverage::addToMap(std::uint64_t begin, std::uint64_t end) {
  std::map<std::uint64_t, std::uint64_t>& ranges = *ranges_;
  // Ranges that only touch are merged too, but add nothing to `again`. With 0 -> 10 and 20 -> 30,
  // adding [5, 25) leaves 0 -> 30 and reports 10 bytes, the first range being 5 to 10.
  auto it = ranges.lower_bound(begin);
  if (it != ranges.begin() && std::prev(it)->second >= begin) --it;
  std::uint64_t from = begin;
  std::uint64_t to = end;
  Again again;
  while (it != ranges.end() && it->first <= end) {
    std::uint64_t b = std::max(begin, it->first);
    std::uint64_t e = std::min(end, it->second);
    if (e > b) {
      if (again.bytes == 0) again.begin = b, again.end = e;
      again.bytes += e - b;
    }
    from = std::min(from, it->first);
    to = std::max(to, it->second);
    it = ranges.erase(it);
  }
  ranges.emplace(from, to);
  return again;
}

}  // namespace tarnwick::check
