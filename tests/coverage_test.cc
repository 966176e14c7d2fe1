// Coverage: what payloads written in any order cover and write again,
// through the one running range and through the map it gives way to.
#include "tarnwick/check/coverage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace tarnwick::check {
namespace {

using Range = std::pair<std::uint64_t, std::uint64_t>;  // [first, second)

struct Case {
  const char* name;
  std::vector<Range> payloads;
  // Per payload: bytes written again and the first range of them.
  std::vector<Coverage::Again> again;
  std::vector<Range> holes;
};

bool operator==(const Coverage::Again& a, const Coverage::Again& b) {
  return a.bytes == b.bytes && a.begin == b.begin && a.end == b.end;
}

TEST(Coverage, TracksRangesInAndOutOfOrder) {
  const Case cases[] = {
      {"in order, touching", {{0, 4}, {4, 8}, {8, 9}}, {{}, {}, {}}, {}},
      {"over the running range", {{0, 4}, {2, 6}}, {{}, {2, 2, 4}}, {}},
      {"around the running range", {{2, 4}, {0, 6}}, {{}, {2, 2, 4}}, {}},
      {"before it, touching", {{4, 8}, {0, 4}}, {{}, {}}, {}},
      {"a hole in front", {{2, 4}, {4, 6}}, {{}, {}}, {{0, 2}}},
      {"a gap, then filled", {{0, 2}, {4, 6}, {2, 4}}, {{}, {}, {}}, {}},
      {"a gap, then over both sides",
       {{0, 2}, {4, 6}, {1, 5}},
       {{}, {}, {2, 1, 2}},
       {}},
      {"out of order, holes left",
       {{6, 8}, {2, 4}, {10, 12}},
       {{}, {}, {}},
       {{0, 2}, {4, 6}, {8, 10}}},
      {"out of order, then again over one",
       {{6, 8}, {2, 4}, {3, 7}},
       {{}, {}, {2, 3, 4}},
       {{0, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Coverage coverage;
    for (std::size_t i = 0; i < c.payloads.size(); ++i) {
      Coverage::Again again = coverage.Add(c.payloads[i].first, c.payloads[i].second);
      EXPECT_TRUE(again == c.again[i]) << "payload " << i << ": " << again.bytes
                                       << " bytes, first " << again.begin << " to "
                                       << again.end;
    }
    std::vector<Range> holes;
    coverage.ForEachHole(
        [&](std::uint64_t begin, std::uint64_t end) { holes.emplace_back(begin, end); });
    EXPECT_EQ(holes, c.holes);
  }
}

}  // namespace
}  // namespace tarnwick::check
