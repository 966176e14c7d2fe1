#include "tarnwick/text/utf8.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace tarnwick {
namespace {

struct Case {
  std::string text;
  std::size_t length;  // 0: no well-formed sequence begins the text
  char32_t point;      // with a length: the code point
};

// The edges of each sequence length, and each way for bytes to be none.
TEST(Utf8, DecodesWellFormedSequencesOnly) {
  const Case cases[] = {
      {"A", 1, U'A'},
      {std::string(1, '\0'), 1, 0},
      {"\x7F", 1, 0x7F},
      {"\xC2\x80", 2, 0x80},
      {"\xDF\xBF", 2, 0x7FF},
      {"\xE0\xA0\x80", 3, 0x800},
      {"\xED\x9F\xBF", 3, 0xD7FF},
      {"\xEE\x80\x80", 3, 0xE000},
      {"\xEF\xBF\xBF", 3, 0xFFFF},
      {"\xF0\x90\x80\x80", 4, 0x10000},
      {"\xF4\x8F\xBF\xBF", 4, 0x10FFFF},
      {"\xC3\xA9rest", 2, 0xE9},  // only the first sequence
      {"\x80", 0, 0},             // a stray continuation byte
      {"\xBF", 0, 0},
      {"\xC0\x80", 0, 0},  // overlong forms
      {"\xC1\xBF", 0, 0},
      {"\xE0\x9F\xBF", 0, 0},
      {"\xF0\x8F\xBF\xBF", 0, 0},
      {"\xED\xA0\x80", 0, 0},  // surrogates
      {"\xED\xBF\xBF", 0, 0},
      {"\xF4\x90\x80\x80", 0, 0},  // above U+10FFFF
      {"\xF5\x80\x80\x80", 0, 0},
      {"\xFF", 0, 0},
      {"\xE2\x82", 0, 0},  // cut short
      {"\xF0\x9F\x98", 0, 0},
      {"\xE2\x28\xA1", 0, 0},  // a later byte that continues nothing
      {"\xF0\x9F\x98\x41", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.text));
    char32_t point = 0;
    ASSERT_EQ(utf8::Decode(c.text, point), c.length);
    if (c.length != 0) {
      EXPECT_EQ(point, c.point);
    }
  }
}

}  // namespace
}  // namespace tarnwick
