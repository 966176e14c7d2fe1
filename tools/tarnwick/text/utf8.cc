#include "tarnwick/text/utf8.h"

namespace tarnwick::utf8 {

std::size_t Decode(std::string_view text, char32_t& point) {
  auto byte = [&](std::size_t i) {
    return static_cast<unsigned char>(text[i]);
  };
  unsigned char lead = byte(0);
  if (lead < 0x80) {
    point = lead;
    return 1;
  }
  // The range of the second byte excludes overlong forms, surrogates and
  // code points above U+10FFFF; every later byte is 0x80 to 0xBF.
  std::size_t n;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    n = 2, point = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 3, point = lead & 0x0Fu;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 4, point = lead & 0x07u;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (text.size() < n || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 1; i < n; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    point = (point << 6) | (byte(i) & 0x3Fu);
  }
  return n;
}

}  // namespace tarnwick::utf8
