// Coverage: the bytes of one file that its payloads have written, as
// ranges merged where they overlap or touch, and what each new payload
// writes again. Payloads that arrive in order, each beginning where the
// last ended (or over it), keep the ranges one: that case is two numbers.
// The first payload that leaves a gap behind or before the others moves
// the ranges into a sorted array of 16 bytes a range, which then takes
// every later payload: one that comes after all the others (a sparse file
// written in order) is appended.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace tarnwick::check {

class Coverage {
 public:
  // What a payload wrote over bytes already covered: the count, and the
  // first (lowest) range of it; all zero when it wrote nothing again.
  struct Again {
    std::uint64_t bytes = 0;
    std::uint64_t begin = 0;
    std::uint64_t end = 0;  // exclusive
  };

  // Adds [begin, end). REQUIRES: begin < end.
  Again Add(std::uint64_t begin, std::uint64_t end);

  // Calls hole(begin, end) for each range that no payload covers, from
  // byte 0 to the end of the last covered range, lowest first.
  template <typename Hole>
  void ForEachHole(Hole hole) const {
    if (ranges_.empty()) {
      if (begin_ > 0) hole(std::uint64_t{0}, begin_);
      return;
    }
    std::uint64_t at = 0;
    for (const auto& [begin, end] : ranges_) {
      if (begin > at) hole(at, begin);
      at = end;
    }
  }

 private:
  Again addToRanges(std::uint64_t begin, std::uint64_t end);

  // While the ranges are one: [begin_, end_), empty before the first Add.
  std::uint64_t begin_ = 0;
  std::uint64_t end_ = 0;
  // Once they are more: [start, end) ranges, merged, in order; empty
  // before, so that a file read in order costs two numbers and an empty
  // array.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges_;
};

}  // namespace tarnwick::check
