#include "tarnwick/frontend/progress.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <utility>

namespace tarnwick {
namespace {

constexpr std::int64_t kRedrawIntervalNanos = 65000000;
constexpr std::int64_t kSampleIntervalNanos = 500000000;
constexpr std::size_t kMaxSamples = 10;
// Console width assumed when neither standard stream is a console.
constexpr int kDefaultWidth = 80;
// Columns of the bar-mode line besides the description, the bar's cells,
// the counts group and the two time texts: "%4d%% ", the two ends of the
// bar, the blank before the counts and " [:]".
constexpr int kBarLineFixedColumns = 14;

double seconds(std::int64_t nanos) { return static_cast<double>(nanos) / 1e9; }

// The byte count as a whole number; saturates rather than overflow.
std::int64_t truncated(double bytes) {
  if (bytes >= 0x1p63) return INT64_MAX;
  if (bytes < -0x1p63) return INT64_MIN;
  return static_cast<std::int64_t>(bytes);
}

int percentOf(std::int64_t progress, std::int64_t total) {
  double percent =
      static_cast<double>(progress) / static_cast<double>(total) * 100;
  return static_cast<int>(
      std::clamp(percent, double{INT_MIN}, double{INT_MAX}));
}

int columns(const std::string& text) { return static_cast<int>(text.size()); }

}  // namespace

ProgressDisplay::ProgressDisplay(std::int64_t total, Clock& clock,
                                 Console& console)
    : clock_(clock),
      console_(console),
      total_(total),
      spinner_(total < 0),
      totalText_(HumanizeBytes(static_cast<double>(total))),
      start_(clock.NowNanos()),
      lastSample_(start_),
      lastRedraw_(start_) {
  // With a total of 0 this completes the display on the spot; otherwise the
  // interval keeps it from drawing.
  redraw(start_);
}

void ProgressDisplay::SetDescription(std::string description) {
  description_ = std::move(description);
}

bool ProgressDisplay::SetPosition(std::int64_t position) {
  return feed(position - truncated(bytes_), clock_.NowNanos());
}

bool ProgressDisplay::Finish() {
  progress_ = total_;
  return feed(0, clock_.NowNanos());
}

bool ProgressDisplay::FinishAt(std::int64_t position) {
  bool fed = position == truncated(bytes_) || SetPosition(position);
  return Finish() && fed;
}

bool ProgressDisplay::feed(std::int64_t amount, std::int64_t now) {
  // A total of 0 was completed at creation.
  if (!spinner_ && total_ == 0) return false;
  // Once the progress reaches the total it stays there, so that a file that
  // grows while it is read cannot push the bar beyond its end.
  if (!spinner_ && progress_ < total_) progress_ += amount;
  bytes_ += static_cast<double>(amount);
  bytesSinceSample_ += amount;

  if (now - lastSample_ > kSampleIntervalNanos) {
    samples_.push_back(static_cast<double>(bytesSinceSample_) /
                       seconds(now - lastSample_));
    if (samples_.size() > kMaxSamples) samples_.erase(samples_.begin());
    lastSample_ = now;
    bytesSinceSample_ = 0;
  }

  if (!spinner_) {
    percent_ = percentOf(progress_, total_);
    if (progress_ > total_) return false;
  }
  return redraw(now);
}

void ProgressDisplay::followWidth(int width) {
  if (width <= 0) return;
  if (width != width_) widest_ = std::min(widest_, width - 1);
  width_ = width;
}

bool ProgressDisplay::redraw(std::int64_t now) {
  if (now - lastRedraw_ < kRedrawIntervalNanos && !atTotal()) return true;
  int width = console_.Width();
  followWidth(width);
  if (!writeFlushed("\r" + std::string(static_cast<std::size_t>(widest_), ' ') +
                    "\r")) {
    return false;
  }
  if (finished_) return true;
  bool wideBlock = BlockIsWide(console_.CodePage());
  if (atTotal()) {
    finished_ = true;
    // The line end follows even when the final line could not be written,
    // so that whatever comes next starts on a line of its own.
    bool lineWritten = writeFlushed(buildLine(now, width, wideBlock));
    bool endWritten = console_.Write("\n");
    return lineWritten && endWritten;
  }

  std::string line = buildLine(now, width, wideBlock);
  if (!writeFlushed(line)) return false;
  widest_ = std::max(widest_, DisplayWidth(line, wideBlock));
  lastRedraw_ = now;
  return true;
}

double ProgressDisplay::rate(std::int64_t now) const {
  if (samples_.empty() || finished_) {
    // With no time since the start (a total of 0 completes the display at
    // creation) nothing has been measured: no rate.
    double elapsed = seconds(now - start_);
    return elapsed > 0 ? bytes_ / elapsed : 0;
  }
  double sum = 0;
  for (double sample : samples_) sum += sample;
  return sum / static_cast<double>(samples_.size());
}

std::string ProgressDisplay::buildLine(std::int64_t now, int width,
                                       bool wideBlock) const {
  double bytesPerSecond = rate(now);
  HumanCount count = HumanizeBytes(bytes_);
  std::string counts = "(" + count.number;
  if (spinner_) {
    counts += count.unit;
  } else if (count.unit == totalText_.unit) {
    counts += "/" + totalText_.number + totalText_.unit;
  } else {
    counts += count.unit + "/" + totalText_.number + totalText_.unit;
  }
  counts += ", " + RateText(bytesPerSecond) + ")";

  if (spinner_) {
    std::string line = "\r" + std::string(SpinnerFrame(now - start_)) + " " +
                       description_ + " " + counts + " ";
    // A line as wide as the console would move the cursor to the next row,
    // where the next carriage return could no longer reach it.
    if (width > 0) line = FitColumns(line, width - 1, wideBlock);
    return line;
  }

  std::string elapsed = DurationText((now - start_) / 1000000000);
  std::string remaining =
      DurationText(RemainingSeconds(total_ - progress_, bytesPerSecond));

  bool known = width > 0;
  if (!known) width = kDefaultWidth;
  int cells = width - DisplayWidth(description_, wideBlock) - columns(counts) -
              columns(elapsed) - columns(remaining) - kBarLineFixedColumns;
  char percent[16];
  std::snprintf(percent, sizeof percent, "%4d%%", percent_);
  auto barLine = [&](int shown, bool timeGroup) {
    // Below one cell nothing is filled; with no cells at all the two ends
    // of the bar stand side by side.
    int filled = std::max(
        static_cast<int>(std::clamp(percent_, 0, 100) / 100.0 * shown), 0);
    int empty = std::max(shown - filled, 0);
    std::string line = "\r" + description_ + percent + " |";
    for (int i = 0; i < filled; ++i) line += kBarBlock;
    line += std::string(static_cast<std::size_t>(empty), ' ') + "| " + counts;
    if (timeGroup) line += " [" + elapsed + ":" + remaining + "]";
    return line;
  };
  bool timeGroup = percent_ < 100;
  std::string line = barLine(cells, timeGroup);
  if (!known) return line;

  // A line as wide as the console would wrap, and the next carriage return
  // would redraw it on a row of its own. Where the formula leaves it too
  // wide (a narrow console, a block two columns wide) the bar gives way
  // first, down to its two ends, then the time group, then the line is cut.
  int limit = width - 1;
  for (int excess = DisplayWidth(line, wideBlock) - limit;
       excess > 0 && cells > 0;
       excess = DisplayWidth(line, wideBlock) - limit) {
    cells = std::max(cells - std::max(excess / (wideBlock ? 2 : 1), 1), 0);
    line = barLine(cells, timeGroup);
  }
  if (timeGroup && DisplayWidth(line, wideBlock) > limit) {
    line = barLine(std::min(cells, 0), false);
  }
  return std::string(FitColumns(line, limit, wideBlock));
}

bool ProgressDisplay::writeFlushed(std::string_view text) {
  bool written = console_.Write(text);
  console_.Flush();
  return written;
}

}  // namespace tarnwick
