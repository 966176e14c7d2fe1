#include "tarnwick/check/coverage.h"

#include <algorithm>
#include <iterator>

namespace tarnwick::check {

Coverage::Again Coverage::Add(std::uint64_t begin, std::uint64_t end) {
  if (!ranges_.empty()) return addToMap(begin, end);
  if (begin_ == end_) {
    begin_ = begin;
    end_ = end;
    return {};
  }
  if (begin > end_ || end < begin_) {
    ranges_.emplace(begin_, end_);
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
  auto it = ranges_.lower_bound(begin);
  if (it != ranges_.begin() && std::prev(it)->second >= begin) --it;
  std::uint64_t from = begin;
  std::uint64_t to = end;
  Again again;
  while (it != ranges_.end() && it->first <= end) {
    std::uint64_t b = std::max(begin, it->first);
    std::uint64_t e = std::min(end, it->second);
    if (e > b) {
      if (again.bytes == 0) again.begin = b, again.end = e;
      again.bytes += e - b;
    }
    from = std::min(from, it->first);
    to = std::max(to, it->second);
    it = ranges_.erase(it);
  }
  ranges_.emplace(from, to);
  return again;
}

}  // namespace tarnwick::check
