/*
 * Pins down the POSIX path rules with tables of inputs and wanted results, where only "/"
 * separates and a backslash or a drive letter is an ordinary part of a name. Clean is checked
 * first by fixed cases, then serves as the measure for IsClean over generated paths. Join,
 * NonLocalReason and Dir have tables of their own.
 */
#include "tarnwick/pathrules/path_posix.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tarnwick/messages/reasons.h"

namespace tarnwick::posixpath {
namespace {

TEST(PosixPath, Clean) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "."},           {".", "."},          {"a", "a"},
      {"a/b", "a/b"},      {"./a/b", "a/b"},    {"a//b", "a/b"},
      {"a/b/", "a/b"},     {"a/./b/.", "a/b"},  {"a/..", "."},
      {"a/../..", ".."},   {"../a", "../a"},    {"../../a/..", "../.."},
      {"a/b/../../..", ".."}, {"/", "/"},       {"//", "/"},
      {"/..", "/"},        {"/../a", "/a"},     {"/a/../..", "/"},
      {"a\\b", "a\\b"},    {"C:x", "C:x"},
      // A leading "." and a separator at the end, alone and beside others.
      {"./", "."},         {"././", "."},       {".//a/", "a"},
      {"./../a", "../a"},  {"./.", "."},        {"a//", "a"},
      {"/a/", "/a"},       {"./a/./b/", "a/b"}, {"./a/../", "."},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(Clean(in), want) << in;
}

// IsClean tells, without building it, whether Clean returns a path as it
// is, for paths with no "." or ".." element: checked over every path of up
// to six pieces.
TEST(PosixPath, IsCleanTellsAPathThatCleansToItself) {
  const std::string pieces[] = {"a", "/", ".", "..", "", "\\"};
  std::vector<std::string> paths = {""};
  std::size_t clean = 0;
  // Each round appends every piece to every path of the round before, so round six checks 6^6 =
  // 46656 strings. The empty piece brings shorter paths back, so some are checked more than once.
  for (int length = 1; length <= 6; ++length) {
    std::vector<std::string> longer;
    for (const std::string& path : paths) {
      for (const std::string& piece : pieces) longer.push_back(path + piece);
    }
    paths = std::move(longer);
    for (const std::string& path : paths) {
      // The added slashes put the first and last elements between separators too: "a/.." becomes
      // "/a/../" and matches, while the name "a.." becomes "/a../" and does not.
      std::string framed = "/" + path + "/";
      bool dots = framed.find("/./") != std::string::npos ||
                  framed.find("/../") != std::string::npos;
      // Clean returns "." and ".." unchanged, so equality alone would count them as clean.
      bool same = Clean(path) == path && !dots;
      ASSERT_EQ(IsClean(path), same) << path;
      clean += same ? 1 : 0;
    }
  }
  // Without this count, the loop would also pass if no path ever came out clean.
  EXPECT_GT(clean, 100u);
}

// Two empty arguments give "", although Clean turns "" into ".".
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

// A separator at the end leaves an empty last element, so "a/b/" gives "a/b", not "a".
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
