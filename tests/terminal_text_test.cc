#include "tarnwick/text/terminal_text.h"

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

TEST(EscapeControls, EscapesWhatIsNoPrintableCharacter) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"plain/name.txt", "plain/name.txt"},
      {"back\\slash", "back\\slash"},
      {"\x1b[2J", "\\x1b[2J"},
      {std::string("a\0b\n\r\t\x7f", 7), "a\\x00b\\x0a\\x0d\\x09\\x7f"},
      // C1 controls: as UTF-8, and as stray bytes, to the range's end.
      {"\xC2\x80\xC2\x9B\xC2\x9F", "\\xc2\\x80\\xc2\\x9b\\xc2\\x9f"},
      {"\x9B" "1m\x80", "\\x9b1m\\x80"},
      {"a\x9F" "b", "a\\x9fb"},
      // Printable UTF-8 stays as it is.
      {"\xC2\xA0\xC3\xA9\xE2\x96\x88\xF0\x9F\x98\x80",
       "\xC2\xA0\xC3\xA9\xE2\x96\x88\xF0\x9F\x98\x80"},
      // Bytes that are no character: stray, invalid, overlong, beyond
      // U+10FFFF, a surrogate (whose last byte would be a raw 0x9B).
      {"\xFF\xFE\xC0\xAF\xA0", "\\xff\\xfe\\xc0\\xaf\\xa0"},
      {"\xE0\x80\xAF\xF4\x90\x80\x80",
       "\\xe0\\x80\\xaf\\xf4\\x90\\x80\\x80"},
      {"\xED\xA0\x9B", "\\xed\\xa0\\x9b"},
      // A lead byte cut short, at the end and before another character.
      {"\xE2\x80", "\\xe2\\x80"},
      {"\xE2\x80z\xC3", "\\xe2\\x80z\\xc3"},
      {"\xE0\x80\x9B", "\\xe0\\x80\\x9b"},
      // Bidirectional controls and the line and paragraph separators; their
      // neighbours are printable.
      {"a\xE2\x80\xAE" "b\xE2\x81\xA6" "c\xE2\x81\xA9",
       "a\\xe2\\x80\\xaeb\\xe2\\x81\\xa6c\\xe2\\x81\\xa9"},
      {"\xE2\x80\xAA\xE2\x80\x8E\xE2\x80\x8F\xD8\x9C",
       "\\xe2\\x80\\xaa\\xe2\\x80\\x8e\\xe2\\x80\\x8f\\xd8\\x9c"},
      {"\xE2\x80\xA8\xE2\x80\xA9", "\\xe2\\x80\\xa8\\xe2\\x80\\xa9"},
      {"\xE2\x80\xA7\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA\xD8\x9B",
       "\xE2\x80\xA7\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA\xD8\x9B"},
  };
  for (const auto& [in, want] : cases) {
    SCOPED_TRACE(in);
    std::string got = EscapeControls(in);
    EXPECT_EQ(got, want);
    EXPECT_EQ(EscapeControls(got), got) << "escaping twice changes nothing";
  }
}

}  // namespace
}  // namespace tarnwick
