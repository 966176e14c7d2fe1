// The unpacker names a file in its messages by its target joined to the
// chunk path that first named it, and keeps only the file's key (the
// chunk path cleaned) to build that name again: the two joins agree for
// every chunk path that reaches a file, under both rule sets.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tarnwick/pathrules/path_posix.h"
#include "tarnwick/pathrules/path_windows.h"
#include "tarnwick/pathrules/refusal.h"
#include "tarnwick/pathrules/rules.h"

namespace tarnwick {
namespace {

// Every path of up to `longest` pieces.
std::vector<std::string> pathsOf(const std::vector<std::string>& pieces,
                                 int longest) {
  std::vector<std::string> all = {""};
  std::vector<std::string> last = {""};
  for (int length = 1; length <= longest; ++length) {
    std::vector<std::string> longer;
    for (const std::string& path : last) {
      for (const std::string& piece : pieces) longer.push_back(path + piece);
    }
    all.insert(all.end(), longer.begin(), longer.end());
    last = std::move(longer);
  }
  return all;
}

// One rule set's functions.
struct Rules {
  std::string (*clean)(std::string_view);
  std::string_view (*nonLocalReason)(std::string_view);
  std::string (*join)(std::string_view, std::string_view);
};

using NonLocal = std::string_view (*)(std::string_view);
const Rules kPosix = {posixpath::Clean, static_cast<NonLocal>(posixpath::NonLocalReason),
                      posixpath::Join};
const Rules kWindows = {windowspath::Clean,
                        static_cast<NonLocal>(windowspath::NonLocalReason),
                        windowspath::Join};

// For each target of `dirs` and each path of `pieces` that is local (the
// only kind that is opened) and names no target itself: Join(dir, path)
// is Join(dir, Clean(path)). Returns how many paths were local.
std::size_t expectJoinsAgree(const Rules& rules, const std::vector<std::string>& dirs,
                             const std::vector<std::string>& pieces) {
  std::size_t local = 0;
  for (const std::string& path : pathsOf(pieces, 6)) {
    std::string key = rules.clean(path);
    if (!rules.nonLocalReason(path).empty() || key == ".") continue;
    ++local;
    for (const std::string& dir : dirs) {
      EXPECT_EQ(rules.join(dir, path), rules.join(dir, key))
          << "dir " << dir << ", path " << path;
    }
  }
  return local;
}

TEST(PathJoin, AChunkPathJoinsAsItsKey) {
  EXPECT_GT(expectJoinsAgree(kPosix,
                {"out", "out/", "./out", "/", ".", "..", "a/..", "/x/y", "o//u"},
                {"a", "/", ".", "..", "\\"}),
            1000u);
  EXPECT_GT(expectJoinsAgree(kWindows,
                {"out", "out\\", "C:\\out", "C:", "C:out", "\\\\srv\\sh",
                 "\\\\srv\\sh\\d", "//srv/sh", ".", "..", "a\\..", "\\x"},
                {"a", "/", "\\", ".", "..", "C:", ":"}),
            1000u);
}

// The target "." joins to every path, local or not, as the cleaned path
// "." + separator + path: "." and the separators after it add nothing.
TEST(PathJoin, BelowDotIsTheCleanedJoin) {
  const std::pair<const Rules*, std::string> systems[] = {{&kPosix, "/"},
                                                          {&kWindows, "\\"}};
  for (const auto& [rules, separator] : systems) {
    for (const std::string& path :
         pathsOf({"a", "/", "\\", ".", "..", "C:", ":"}, 5)) {
      if (path.empty()) continue;
      std::string below = "." + separator;
      below.append(path);
      EXPECT_EQ(rules->join(".", path), rules->clean(below)) << "path " << path;
    }
  }
}

// Cleaning as the rules describe it, element by element: empty and "."
// elements go, ".." takes the element before it away (a rooted path's
// stays at the root, a relative path's leading ones stay), and what is
// left is joined by the system's separator behind its root.
std::string cleanedByElements(std::string_view path, pathrules::Flavour flavour) {
  bool windows = flavour == pathrules::Flavour::kWindows;
  auto isSeparator = [windows](char c) { return c == '/' || (windows && c == '\\'); };
  bool rooted = !path.empty() && isSeparator(path[0]);
  std::vector<std::string> kept;
  std::size_t fixed = 0;
  std::string elem;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i < path.size() && !isSeparator(path[i])) {
      elem.push_back(path[i]);
      continue;
    }
    if (elem == "..") {
      if (kept.size() > fixed) {
        kept.pop_back();
      } else if (!rooted) {
        kept.push_back(elem);
        ++fixed;
      }
    } else if (!elem.empty() && elem != ".") {
      kept.push_back(elem);
    }
    elem.clear();
  }
  std::string separator(1, pathrules::Separator(flavour));
  std::string out = rooted ? separator : "";
  for (std::size_t k = 0; k < kept.size(); ++k) {
    out += (k > 0 ? separator : "") + kept[k];
  }
  return out.empty() ? "." : out;
}

// Every path of up to five pieces, clean or not, on both systems.
TEST(PathJoin, CleaningResolvesElementByElement) {
  for (pathrules::Flavour flavour :
       {pathrules::Flavour::kPosix, pathrules::Flavour::kWindows}) {
    for (const std::string& path :
         pathsOf({"a", "bc", ".", "..", "/", "\\", ".a", "a."}, 5)) {
      // A share prefix ("//server/share") is a volume name, kept whole.
      if (flavour == pathrules::Flavour::kWindows &&
          windowspath::VolumeNameLen(path) > 0) {
        continue;
      }
      ASSERT_EQ(pathrules::Clean(flavour, path), cleanedByElements(path, flavour))
          << "path " << path;
    }
  }
}

// What the extractor works out once for a path it takes, from its key
// alone: the key cleaned into a buffer that held another path, its
// directory as a view, and its path below the target ".", which is the
// key. Each is what the general function gives, for every path taken.
TEST(PathJoin, AKeyTakenGivesWhatTheGeneralRulesGive) {
  for (pathrules::Flavour flavour :
       {pathrules::Flavour::kPosix, pathrules::Flavour::kWindows}) {
    std::string buffer = "a longer path that was cleaned before/x";
    std::size_t taken = 0;
    for (const std::string& path :
         pathsOf({"a", "bc", "/", "\\", ".", "..", "C:"}, 5)) {
      pathrules::CleanInto(flavour, path, buffer);
      std::string key = pathrules::Clean(flavour, path);
      ASSERT_EQ(buffer, key) << "path " << path;
      if (pathrules::RefusePath(flavour, path, key)) continue;
      ++taken;
      EXPECT_EQ(pathrules::DirOfClean(flavour, key), pathrules::Dir(flavour, key))
          << "path " << path;
      EXPECT_EQ(key, pathrules::Join(flavour, ".", path)) << "path " << path;
    }
    EXPECT_GT(taken, 100u);
  }
}

// A path in the directory of the path taken last, spelt as it was, is
// cleaned and judged by its name alone: what that gives is Clean and
// RefusePath of the whole path, for every pair of paths of a few pieces.
TEST(PathJoin, APathBesideTheOneTakenLastIsJudgedAsAnyOther) {
  const std::vector<std::string> pieces = {"a", "B", "/", "\\", ".", "..",
                                           ":", std::string(1, '\0'), "con", "x."};
  const std::vector<std::string> paths = pathsOf(pieces, 5);
  for (pathrules::Flavour flavour :
       {pathrules::Flavour::kPosix, pathrules::Flavour::kWindows}) {
    std::size_t judged = 0;
    for (const std::string& last : pathsOf(pieces, 3)) {
      std::string lastKey = pathrules::Clean(flavour, last);
      if (pathrules::RefusePath(flavour, last, lastKey)) continue;
      pathrules::TakenDirectory taken;
      taken.Take(flavour, last, lastKey);
      for (const std::string& path : paths) {
        std::string key;
        pathrules::Refusal refusal;
        if (!taken.Judge(flavour, path, key, refusal)) continue;
        ++judged;
        ASSERT_EQ(key, pathrules::Clean(flavour, path)) << last << " then " << path;
        pathrules::Refusal want = pathrules::RefusePath(flavour, path, key);
        ASSERT_EQ(refusal.stage, want.stage) << last << " then " << path;
        ASSERT_EQ(refusal.reason, want.reason) << last << " then " << path;
        ASSERT_EQ(refusal.directory, want.directory) << last << " then " << path;
      }
    }
    EXPECT_GT(judged, 1000u);
  }
}

}  // namespace
}  // namespace tarnwick
