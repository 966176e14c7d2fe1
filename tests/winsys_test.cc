#include "winsys.h"

#include <gtest/gtest.h>

#include <string>

namespace tarnwick::winsys {
namespace {

TEST(Winsys, Utf16FromUtf8) {
  struct Case {
    std::string utf8;
    std::u16string want;
  };
  const Case cases[] = {
      {"", u""},
      {"a/b\\c", u"a/b\\c"},
      {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
      {"\xC3\xA9", u"\u00E9"},
      {"\xE2\x82\xAC", u"\u20AC"},
      {"\xED\x9F\xBF", u"\uD7FF"},  // last code point before the surrogates
      {"\xEE\x80\x80", u"\uE000"},  // first one after them
      {"\xEF\xBF\xBF", u"\uFFFF"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},
      {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
      // Every byte outside a valid sequence is one U+FFFD.
      {"\x80", u"\uFFFD"},
      {"a\xBF" "b", u"a\uFFFDb"},
      {"\xFF\xFE", u"\uFFFD\uFFFD"},
      {"\xC0\x80", u"\uFFFD\uFFFD"},              // overlong
      {"\xC1\xBF", u"\uFFFD\uFFFD"},              // overlong
      {"\xE0\x80\x80", u"\uFFFD\uFFFD\uFFFD"},    // overlong
      {"\xF0\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // overlong
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},    // encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\xF5\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"\xE2\x82" "A", u"\uFFFD\uFFFDA"},         // cut short by a letter
      {"\xE2\x82", u"\uFFFD\uFFFD"},              // cut short by the end
      {"\xF0\x9F\x98", u"\uFFFD\uFFFD\uFFFD"},
      {"\xC3\xC3\xA9", u"\uFFFD\u00E9"},          // a new lead byte restarts
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf16FromUtf8(c.utf8), c.want) << ::testing::PrintToString(c.utf8);
  }
}

TEST(Winsys, Utf8FromUtf16) {
  struct Case {
    std::u16string utf16;
    std::string want;
  };
  const Case cases[] = {
      {u"", ""},
      {u"The system cannot find the path specified.",
       "The system cannot find the path specified."},
      {u"\u00E9\u20AC", "\xC3\xA9\xE2\x82\xAC"},
      {u"\U0001F600", "\xF0\x9F\x98\x80"},
      {std::u16string(1, char16_t{0xD83D}), "\xEF\xBF\xBD"},
      {std::u16string(1, char16_t{0xDE00}), "\xEF\xBF\xBD"},
      {std::u16string{char16_t{0xD83D}, u'x'}, "\xEF\xBF\xBDx"},
      {std::u16string{char16_t{0xDE00}, char16_t{0xD83D}},
       "\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8FromUtf16(c.utf16), c.want) << c.want;
  }
}

TEST(Winsys, ValidTextSurvivesTheRoundTrip) {
  const std::string text = "dir/\xC3\xA9t\xC3\xA9/\xE2\x82\xAC/\xF0\x9F\x98\x80";
  EXPECT_EQ(Utf8FromUtf16(Utf16FromUtf8(text)), text);
}

TEST(Winsys, ExtendedLengthPath) {
  // Elements that make a path exactly `length` bytes long.
  auto filler = [](std::size_t length) { return std::string(length, 'x'); };
  std::string base = "C:\\" + filler(kLongPath - 3);  // kLongPath bytes
  std::string tail = filler(300);

  struct Case {
    std::string path;
    std::string want;
  };
  const Case cases[] = {
      {"C:\\" + filler(kLongPath - 4), "C:\\" + filler(kLongPath - 4)},
      {base, "\\\\?\\" + base},
      {"c:/" + tail + "/a", "\\\\?\\c:\\" + tail + "\\a"},
      {"C:\\" + tail + "\\\\.\\a\\.\\", "\\\\?\\C:\\" + tail + "\\a"},
      {"C:\\" + tail + "\\..\\a", "C:\\" + tail + "\\..\\a"},
      {"C:" + std::string(300, '\\'), "\\\\?\\C:\\"},
      {"C:/" + std::string(150, '.') + std::string(150, '/'),
       "\\\\?\\C:\\" + std::string(150, '.')},  // "..." is a name
      {"C:" + tail, "C:" + tail},                              // drive-relative
      {tail, tail},                                            // relative
      {"\\" + tail, "\\" + tail},                              // rooted only
      {"\\\\srv\\share\\" + tail, "\\\\srv\\share\\" + tail},  // share
      {"\\\\?\\C:\\" + tail, "\\\\?\\C:\\" + tail},            // already
      {"1:\\" + tail, "1:\\" + tail},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExtendedLengthPath(c.path), c.want) << c.path;
  }
}

}  // namespace
}  // namespace tarnwick::winsys
