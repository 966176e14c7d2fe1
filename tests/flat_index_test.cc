#include "tarnwick/index/flat_index.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tarnwick {
namespace {

// Keys kept in a vector, numbered by their place, found through the index
// under a hash that the case chooses.
struct Table {
  explicit Table(std::function<std::uint64_t(const std::string&)> h,
                 std::size_t expected = 0)
      : hash(std::move(h)), index(expected) {}

  std::uint32_t find(const std::string& key) const {
    return index.Find(hash(key), [&](std::uint32_t n) { return keys[n] == key; });
  }
  void add(const std::string& key) {
    index.Add(hash(key), static_cast<std::uint32_t>(keys.size()));
    keys.push_back(key);
  }
  // Find of `key`, and when it finds nothing, AddAt where the walk ended,
  // as the next number.
  std::uint32_t findOrAdd(const std::string& key) {
    std::size_t slot = 0;
    std::uint32_t n = index.Find(
        hash(key), [&](std::uint32_t m) { return keys[m] == key; }, slot);
    if (n != FlatIndex::kNone) return n;
    n = static_cast<std::uint32_t>(keys.size());
    index.AddAt(hash(key), slot, n);
    keys.push_back(key);
    return n;
  }

  std::function<std::uint64_t(const std::string&)> hash;
  std::vector<std::string> keys;
  FlatIndex index;
};

// Across several growths, with a good hash, with every key under one hash
// (every lookup walks the others), and with hashes that differ only in
// their high half: every key added (by Find and AddAt, then by Add) is
// found under its own number, by Find, and then added again by nothing;
// keys not added are not found.
TEST(FlatIndex, FindsEveryEntryAddedAndNoOther) {
  struct Case {
    const char* name;
    std::function<std::uint64_t(const std::string&)> hash;
    int keys;
  };
  const Case cases[] = {
      {"std::hash", [](const std::string& k) { return std::hash<std::string>()(k); }, 5000},
      {"one hash for all", [](const std::string&) { return std::uint64_t{42}; }, 300},
      {"high half only",
       [](const std::string& k) { return std::uint64_t{std::stoul(k)} << 32; }, 3000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Table t(c.hash);
    for (int i = 0; i < c.keys; ++i) {
      std::string key = std::to_string(i * 2);
      ASSERT_EQ(t.find(key), FlatIndex::kNone) << key;
      if (i >= c.keys / 2) {
        t.add(key);
      } else {
        ASSERT_EQ(t.findOrAdd(key), static_cast<std::uint32_t>(i)) << key;
      }
    }
    EXPECT_EQ(t.index.size(), static_cast<std::size_t>(c.keys));
    for (int i = 0; i < c.keys; ++i) {
      EXPECT_EQ(t.find(std::to_string(i * 2)), static_cast<std::uint32_t>(i));
      EXPECT_EQ(t.findOrAdd(std::to_string(i * 2)), static_cast<std::uint32_t>(i));
      EXPECT_EQ(t.find(std::to_string(i * 2 + 1)), FlatIndex::kNone);
    }
    EXPECT_EQ(t.index.size(), static_cast<std::size_t>(c.keys));
  }
}

TEST(FlatIndex, EmptyIndexFindsNothing) {
  Table t([](const std::string&) { return std::uint64_t{0}; });
  EXPECT_EQ(t.find(""), FlatIndex::kNone);
  Table reserved([](const std::string&) { return std::uint64_t{0}; }, 100000);
  EXPECT_EQ(reserved.find(""), FlatIndex::kNone);
}

}  // namespace
}  // namespace tarnwick
