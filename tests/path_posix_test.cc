/*
 * Tables of inputs and expected results pin how POSIX paths are cleaned, joined, split and judged
 * local. Only "/" separates: a backslash, a colon or a drive letter is part of a name. The tests
 * share no state, and each runs through its own table.
 */
#include "tarnwick/pathrules/path_posix.h"

#include <gtest/gtest.h>

#include "tarnwick/messages/reasons.h"

namespace tarnwick::posixpath {
namespace {

// A ".." removes the name before it; with none left it stays in a relative path and vanishes at
// the root. So "a/../.." becomes "..", but "/a/../.." becomes "/".
TEST(PosixPath, Clean) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "."},           {".", "."},          {"a", "a"},
      {"a/b", "a/b"},      {"./a/b", "a/b"},    {"a//b", "a/b"},
      {"a/b/", "a/b"},     {"a/./b/.", "a/b"},  {"a/..", "."},
      {"a/../..", ".."},   {"../a", "../a"},    {"../../a/..", "../.."},
      {"a/b/../../..", ".."}, {"/", "/"},       {"//", "/"},
      {"/..", "/"},        {"/../a", "/a"},     {"/a/../..", "/"},
      {"a\\b", "a\\b"},    {"C:x", "C:x"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(Clean(in), want) << in;
}

// The joined path is cleaned too, so "out" with "../x" gives "x". Two empty parts give "", not
// ".".
TEST(PosixPath, Join) {
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"out", "a/b", "out/a/b"}, {"out/", "/a", "out/a"},
      {"out", "", "out"},        {"out/./", "", "out"},
      {".", "a", "a"},           {".", "", "."},
      {"", "a", "a"},            {"", "", ""},
      {"out", "../x", "x"},      {"/", "a", "/a"},
      {"..", "a", "../a"},       {"C:", "a", "C:/a"},
  };
  for (const auto& [dir, name, want] : cases) {
    EXPECT_EQ(Join(dir, name), want) << dir << " + " << name;
  }
}

TEST(PosixPath, NonLocalReason) {
  const std::pair<const char*, const char*> cases[] = {
      {"/", reasons::kAbsolutePath},
      {"/a", reasons::kAbsolutePath},
      {"..", reasons::kOutside},
      {"../a", reasons::kOutside},
      {"a/../..", reasons::kOutside},
      {"./../a", reasons::kOutside},
      // Names of their own here, whatever they mean on Windows.
      {"", ""},
      {".", ""},
      {"a", ""},
      {"a/..", ""},
      {"..a", ""},
      {"a/../b", ""},
      {"C:x", ""},
      {"a\\..\\..", ""},
      {"con", ""},
      {"f.", ""},
      {"f ", ""},
  };
  for (const auto& [path, want] : cases) {
    EXPECT_EQ(NonLocalReason(path), want) << path;
  }
}

// Only what follows the last slash is dropped, so "a/b/" gives "a/b", not "a".
TEST(PosixPath, Dir) {
  const std::pair<const char*, const char*> cases[] = {
      {"a/b/c", "a/b"}, {"a", "."},   {"/a", "/"}, {"a/b/", "a/b"},
      {"", "."},        {"/", "/"},   {"a//b", "a"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(Dir(in), want) << in;
  EXPECT_EQ(VolumeNameLen("C:/x"), 0u);
}

}  // namespace
}  // namespace tarnwick::posixpath
