/*
 * Merges each new byte range into those already covered and works out which bytes it covers again.
 * A single range is widened in place until a gap appears; from then on a non-empty array sends
 * every call to addToRanges.
 */
#include "tarnwick/check/coverage.h"

#include <algorithm>

namespace tarnwick::check {

Coverage::Again Coverage::Add(std::uint64_t begin, std::uint64_t end) {
  if (!ranges_.empty()) return addToRanges(begin, end);
  if (begin_ == end_) {
    begin_ = begin;
    end_ = end;
    return {};
  }
  if (begin > end_ || end < begin_) {
    // addToRanges reads back(), so the array must hold the old range before the call.
    ranges_.emplace_back(begin_, end_);
    return addToRanges(begin, end);
  }
  Again again;
  std::uint64_t from = std::max(begin, begin_);
  std::uint64_t to = std::min(end, end_);
  if (to > from) again = Again{to - from, from, to};
  begin_ = std::min(begin, begin_);
  end_ = std::max(end, end_);
  return again;
}

Coverage::Again Coverage::addToRanges(std::uint64_t begin, std::uint64_t end) {
  if (begin > ranges_.back().second) {
    ranges_.emplace_back(begin, end);
    return {};
  }
  // The first range that ends at or after `begin`: it and those after it
  // that begin at or before `end` touch the new one.
  auto first = std::lower_bound(
      ranges_.begin(), ranges_.end(), begin,
      [](const std::pair<std::uint64_t, std::uint64_t>& r, std::uint64_t b) {
        return r.second < b;
      });
  std::uint64_t from = begin;
  std::uint64_t to = end;
  Again again;
  auto last = first;
  // With [0, 10) and [20, 30) kept, adding [5, 25) counts 5 + 5 bytes again, reports 5 to 10 as
  // the first overlap, and leaves [0, 30).
  for (; last != ranges_.end() && last->first <= end; ++last) {
    std::uint64_t b = std::max(begin, last->first);
    std::uint64_t e = std::min(end, last->second);
    if (e > b) {
      if (again.bytes == 0) again.begin = b, again.end = e;
      again.bytes += e - b;
    }
    from = std::min(from, last->first);
    to = std::max(to, last->second);
  }
  // Nothing touched: inserting before `first` keeps the array sorted.
  if (first == last) {
    ranges_.emplace(first, from, to);
  } else {
    *first = {from, to};
    ranges_.erase(first + 1, last);
  }
  return again;
}

}  // namespace tarnwick::check
