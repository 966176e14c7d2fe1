#include "tarnwick/text/terminal_text.h"

#include <algorithm>

namespace tarnwick {
namespace {

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the well-formed UTF-8 sequence of two or more bytes that
// starts `text`, and its code point; 0 when there is none.
std::size_t sequenceAt(std::string_view text, char32_t& point) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(0);
  std::size_t n;
  char32_t min;
  if (lead >= 0xC2 && lead <= 0xDF) {
    n = 2, min = 0x80, point = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 3, min = 0x800, point = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 4, min = 0x10000, point = lead & 0x07;
  } else {
    return 0;
  }
  if (text.size() < n) return 0;
  for (std::size_t i = 1; i < n; ++i) {
    if (!isContinuation(byte(i))) return 0;
    point = (point << 6) | (byte(i) & 0x3F);
  }
  if (point < min || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
    return 0;
  }
  return n;
}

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
    std::size_t n = sequenceAt(text.substr(i), point);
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
