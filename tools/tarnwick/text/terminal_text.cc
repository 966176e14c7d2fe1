#include "tarnwick/text/terminal_text.h"

#include <algorithm>

#include "tarnwick/text/utf8.h"

namespace tarnwick {
namespace {

void appendEscape(std::string& out, unsigned char c) {
  constexpr char kHex[] = "0123456789abcdef";
  out.append("\\x");
  out.push_back(kHex[c >> 4]);
  out.push_back(kHex[c & 0x0F]);
}

// Characters that are well-formed but act on the display instead of being
// shown: C1 controls, bidirectional controls, line and paragraph separators.
bool actsOnDisplay(char32_t point) {
  return point <= 0x9F || point == 0x061C || point == 0x200E ||
         point == 0x200F || (point >= 0x2028 && point <= 0x202E) ||
         (point >= 0x2066 && point <= 0x2069);
}

}  // namespace

std::string EscapeControls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if (c < 0x20 || c == 0x7F) {
        appendEscape(out, c);
      } else {
        out.push_back(static_cast<char>(c));
      }
      ++i;
      continue;
    }
    char32_t point = 0;
    std::size_t n = utf8::Decode(text.substr(i), point);
    if (n != 0 && !actsOnDisplay(point)) {
      out.append(text.substr(i, n));
      i += n;
      continue;
    }
    // A character to be seen, each of its bytes escaped; or a byte that
    // begins no character, escaped alone.
    for (std::size_t end = i + std::max<std::size_t>(n, 1); i < end; ++i) {
      appendEscape(out, static_cast<unsigned char>(text[i]));
    }
  }
  return out;
}

}  // namespace tarnwick
