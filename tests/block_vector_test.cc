#include "tarnwick/index/block_vector.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tarnwick {
namespace {

// Over several blocks: each entry keeps its number, its value and its
// address as more are added, and iteration visits them in order.
TEST(BlockVector, EntriesStayInPlaceAcrossBlocks) {
  BlockVector<std::string> v;
  std::vector<const std::string*> where(2500);
  for (int i = 0; i < 2500; ++i) where[i] = &v.emplace_back(std::to_string(i));
  ASSERT_EQ(v.size(), 2500u);
  int n = 0;
  for (const std::string& s : v) {
    EXPECT_EQ(s, std::to_string(n));
    EXPECT_EQ(&s, where[n]);
    EXPECT_EQ(&v[n], where[n]);
    ++n;
  }
  EXPECT_EQ(n, 2500);
  EXPECT_EQ(v.back(), "2499");
}

// A move hands the entries over and leaves the source empty; every entry
// is destroyed once, whichever vector holds it at the end.
TEST(BlockVector, MovesAndDestroysEachEntryOnce) {
  auto alive = std::make_shared<int>(0);
  struct Counted {
    explicit Counted(std::shared_ptr<int> n) : count(std::move(n)) { ++*count; }
    Counted(const Counted&) = delete;
    ~Counted() { --*count; }
    std::shared_ptr<int> count;
  };
  {
    BlockVector<Counted> a;
    for (int i = 0; i < 1500; ++i) a.emplace_back(alive);
    BlockVector<Counted> b(std::move(a));
    // What a move leaves behind is what is tested here.
    // NOLINTNEXTLINE(bugprone-use-after-move)
    EXPECT_TRUE(a.empty());
    EXPECT_EQ(b.size(), 1500u);
    BlockVector<Counted> c;
    c.emplace_back(alive);
    c = std::move(b);
    EXPECT_EQ(*alive, 1500);
    EXPECT_EQ(c.size(), 1500u);
    a.emplace_back(alive);  // a moved-from vector takes entries again
    EXPECT_EQ(*alive, 1501);
  }
  EXPECT_EQ(*alive, 0);
}

}  // namespace
}  // namespace tarnwick
