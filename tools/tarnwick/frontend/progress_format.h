// The texts of the progress display that depend on their arguments alone:
// humanised byte counts, rates, durations, spinner frames, and the number
// of console columns a text takes. Pure functions, safe from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarnwick {

// One filled bar cell, U+2588 FULL BLOCK in UTF-8.
inline constexpr std::string_view kBarBlock = "\xE2\x96\x88";

// A byte count as a number text and its unit text, printed side by side.
struct HumanCount {
  std::string number;
  std::string unit;
};

// Below 10 bytes the number is right-aligned in two columns and the unit is
// "B" with no blank; from 10 on the count is scaled to the largest power of
// 1024 not above it, rounded to one decimal, printed with that decimal only
// below 10, and the unit ("B" up to "EB") carries a leading blank.
HumanCount HumanizeBytes(double bytes);

// The rate in kB/s (three decimals) up to and including 1024 kB/s, in MB/s
// above; empty when the rate is not above zero.
std::string RateText(double bytesPerSecond);

// Whole seconds of `bytesLeft` at `bytesPerSecond`, truncated. 0 when
// the rate is not above zero or nothing is left. A time that a signed 64-bit
// count of nanoseconds cannot hold (about 292 years) comes back as
// kMaxRemainingSeconds, the longest one that it can.
inline constexpr std::int64_t kMaxRemainingSeconds = INT64_MAX / 1000000000;
std::int64_t RemainingSeconds(std::int64_t bytesLeft, double bytesPerSecond);

// "0s", "45s", "1m5s", "1h2m5s": no padding, no leading zeros.
// REQUIRES: seconds >= 0.
std::string DurationText(std::int64_t seconds);

// The spinner frame (one braille character in UTF-8) for the time since the
// display started; it advances every 100 ms through ten frames.
// REQUIRES: nanosSinceStart >= 0.
std::string_view SpinnerFrame(std::int64_t nanosSinceStart);

// Whether the console's code page draws the block character two columns
// wide (the East Asian code pages).
bool BlockIsWide(unsigned codePage);

// Console columns taken by a UTF-8 text: a carriage return takes none, the
// block character two when `wideBlock` is set, every other character one.
int DisplayWidth(std::string_view text, bool wideBlock);

// The longest start of `text` that takes at most `columns` console columns,
// counted as DisplayWidth counts them; no character is cut in two.
std::string_view FitColumns(std::string_view text, int columns,
                            bool wideBlock);

}  // namespace tarnwick
