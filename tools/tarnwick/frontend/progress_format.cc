#include "tarnwick/frontend/progress_format.h"

#include <array>
#include <cmath>
#include <cstdio>

namespace tarnwick {
namespace {

constexpr std::array<const char*, 7> kUnits = {" B",  " kB", " MB", " GB",
                                               " TB", " PB", " EB"};

constexpr std::array<std::string_view, 10> kSpinnerFrames = {
    "\xE2\xA0\x8B",  // U+280B
    "\xE2\xA0\x99",  // U+2819
    "\xE2\xA0\xB9",  // U+2839
    "\xE2\xA0\xB8",  // U+2838
    "\xE2\xA0\xBC",  // U+283C
    "\xE2\xA0\xB4",  // U+2834
    "\xE2\xA0\xA6",  // U+2826
    "\xE2\xA0\xA7",  // U+2827
    "\xE2\xA0\x87",  // U+2807
    "\xE2\xA0\x8F",  // U+280F
};

// printf's "%*.*f": snprintf rounds to nearest, ties to even, as the
// display's numbers require.
std::string fixed(double value, int decimals, int width = 0) {
  int size = std::snprintf(nullptr, 0, "%*.*f", width, decimals, value);
  std::string text(static_cast<std::size_t>(size), '\0');
  std::snprintf(text.data(), text.size() + 1, "%*.*f", width, decimals, value);
  return text;
}

}  // namespace

HumanCount HumanizeBytes(double bytes) {
  if (bytes < 10) return {fixed(bytes, 0, 2), "B"};
  std::size_t exponent = 0;
  double scale = 1;
  while (exponent + 1 < kUnits.size() && scale * 1024 <= bytes) {
    scale *= 1024;
    ++exponent;
  }
  double value = std::floor(bytes / scale * 10 + 0.5) / 10;
  return {fixed(value, value < 10 ? 1 : 0), kUnits[exponent]};
}

std::string RateText(double bytesPerSecond) {
  double kilobytes = bytesPerSecond * (1.0 / 1024);
  if (kilobytes > 1024) return fixed(kilobytes * (1.0 / 1024), 3) + " MB/s";
  if (kilobytes > 0) return fixed(kilobytes, 3) + " kB/s";
  return "";
}

std::int64_t RemainingSeconds(std::int64_t bytesLeft, double bytesPerSecond) {
  if (bytesLeft <= 0 || !(bytesPerSecond > 0)) return 0;
  double seconds = static_cast<double>(bytesLeft) * (1 / bytesPerSecond);
  // Also catches infinity, from a rate so small that its reciprocal is.
  if (!(seconds < static_cast<double>(kMaxRemainingSeconds))) {
    return kMaxRemainingSeconds;
  }
  return static_cast<std::int64_t>(seconds);
}

std::string DurationText(std::int64_t seconds) {
  std::int64_t hours = seconds / 3600;
  std::int64_t minutes = seconds / 60 % 60;
  std::string text;
  if (hours > 0) text += std::to_string(hours) + "h";
  if (seconds >= 60) text += std::to_string(minutes) + "m";
  return text + std::to_string(seconds % 60) + "s";
}

std::string_view SpinnerFrame(std::int64_t nanosSinceStart) {
  std::int64_t millis = nanosSinceStart / 1000000;
  return kSpinnerFrames[static_cast<std::size_t>(millis / 100 % 10)];
}

bool BlockIsWide(unsigned codePage) {
  switch (codePage) {
    case 932:
    case 936:
    case 949:
    case 950:
    case 51932:
      return true;
    default:
      return false;
  }
}

namespace {

// The bytes and the columns of the character at the start of `text`: a
// carriage return takes no column, the block character two when
// `wideBlock` is set, every other character one, its UTF-8 continuation
// bytes included.
struct Character {
  std::size_t bytes;
  int columns;
};

Character firstCharacter(std::string_view text, bool wideBlock) {
  if (text.starts_with(kBarBlock)) return {kBarBlock.size(), wideBlock ? 2 : 1};
  std::size_t bytes = 1;
  while (bytes < text.size() &&
         (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80) {
    ++bytes;
  }
  return {bytes, text.front() == '\r' ? 0 : 1};
}

}  // namespace

int DisplayWidth(std::string_view text, bool wideBlock) {
  int width = 0;
  for (std::size_t i = 0; i < text.size();) {
    Character c = firstCharacter(text.substr(i), wideBlock);
    width += c.columns;
    i += c.bytes;
  }
  return width;
}

std::string_view FitColumns(std::string_view text, int columns,
                            bool wideBlock) {
  int width = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    Character c = firstCharacter(text.substr(i), wideBlock);
    if (width + c.columns > columns) break;
    width += c.columns;
    i += c.bytes;
  }
  return text.substr(0, i);
}

}  // namespace tarnwick
