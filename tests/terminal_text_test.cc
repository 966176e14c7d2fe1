#include "terminal_text.h"

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

TEST(EscapeControls, EscapesControlsAndKeepsEverythingElse) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"plain/name.txt", "plain/name.txt"},
      {"back\\slash", "back\\slash"},
      {"\x1b[2J", "\\x1b[2J"},
      {std::string("a\0b\n\r\t\x7f", 7), "a\\x00b\\x0a\\x0d\\x09\\x7f"},
      // C1 controls: as UTF-8, and as stray bytes.
      {"\xC2\x80\xC2\x9B\xC2\x9F", "\\xc2\\x80\\xc2\\x9b\\xc2\\x9f"},
      {"\x9B" "1m\x80", "\\x9b1m\\x80"},
      // Printable UTF-8 and other invalid bytes stay as they are.
      {"\xC2\xA0\xC3\xA9\xE2\x96\x88\xF0\x9F\x98\x80",
       "\xC2\xA0\xC3\xA9\xE2\x96\x88\xF0\x9F\x98\x80"},
      {"\xFF\xFE\xC0\xAF\xA0", "\xFF\xFE\xC0\xAF\xA0"},
      // A lead byte cut short leaves its continuation bytes stray.
      {"\xE2\x80", "\xE2\\x80"},
      {"\xE0\x80\x9B", "\xE0\\x80\\x9b"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(EscapeControls(in), want);
}

}  // namespace
}  // namespace tarnwick
