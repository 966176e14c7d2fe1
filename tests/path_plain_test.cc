#include "tarnwick/pathrules/path_plain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "tarnwick/pathrules/path_elements.h"
#include "tarnwick/pathrules/path_posix.h"
#include "tarnwick/pathrules/path_windows.h"

namespace tarnwick::plainpath {
namespace {

// Each way of not being plain, beside plain paths that come close.
TEST(PlainPath, TellsPlainPaths) {
  const std::pair<std::string, bool> cases[] = {
      {"a", true}, {"d000/f00001", true}, {"a.b/c-d_e", true},
      {".hidden/x", true}, {"a/b/c/d", true}, {"Console/com10", true},
      {"Lpt0/conin", true}, {"\xC3\xA9/\xFF", true}, {" lead", true},
      {"", false},                          // the target itself
      {".", false}, {"a/.", false}, {"./a", false},  // "." elements
      {"..", false}, {"a/../b", false},     // ".." elements
      {"/a", false}, {"a/", false}, {"a//b", false},  // empty elements
      {"a\\b", false}, {"\\\\srv\\share\\x", false},  // Windows separators
      {"C:", false}, {"c:x", false}, {"a/b:s", false},  // colons
      {"CON", false}, {"d/nul.txt", false}, {"com1/x", false},  // devices
      {"lpt\xC2\xB9", false}, {"a/aux .x", false},
      {"f.", false}, {"d /f", false},       // a dot or blank at the end
  };
  for (const auto& [path, want] : cases) {
    EXPECT_EQ(IsPlain(path), want) << path;
  }
}

// A plain path as the header defines it, element by element with the
// rules themselves.
bool plainByDefinition(const std::string& path) {
  if (path.empty() || path.find('\\') != std::string::npos) return false;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = std::min(path.find('/', start), path.size());
    std::string_view elem = std::string_view(path).substr(start, end - start);
    if (!pathelements::IsCleanElement(elem) ||
        !windowspath::ElementReason(elem).empty()) {
      return false;
    }
    if (end == path.size()) return true;
    start = end + 1;
  }
}

// What a plain path promises: both rule sets take it as it is; and the
// test is the definition's. Checked over every path of up to five pieces
// made of elements that the rules treat each in their own way.
TEST(PlainPath, BothRuleSetsTakeAPlainPathAsItIs) {
  const std::vector<std::string> pieces = {
      "a", "B", ".", "..", "", "/", "\\", ":", " ", "con", "Nul.x", "c:",
      "com\xC2\xB2", "x.", "\xFF"};
  std::size_t plain = 0;
  std::vector<std::string> paths = {""};
  for (int length = 1; length <= 5; ++length) {
    std::vector<std::string> longer;
    for (const std::string& path : paths) {
      for (const std::string& piece : pieces) longer.push_back(path + piece);
    }
    paths = std::move(longer);
    for (const std::string& path : paths) {
      ASSERT_EQ(IsPlain(path), plainByDefinition(path)) << path;
      if (!IsPlain(path)) continue;
      ++plain;
      std::string backslashed = path;
      for (char& c : backslashed) {
        if (c == '/') c = '\\';
      }
      ASSERT_EQ(posixpath::Clean(path), path);
      ASSERT_EQ(posixpath::NonLocalReason(path), "") << path;
      ASSERT_EQ(windowspath::Clean(path), backslashed);
      ASSERT_EQ(windowspath::NonLocalReason(path), "") << path;
    }
  }
  EXPECT_GT(plain, 1000u);
}

}  // namespace
}  // namespace tarnwick::plainpath
