// ProgressDisplay: the one-line progress display on standard error.
//
// Created with the input's size as its total (negative, as the program's -1,
// for none: spinner mode), given a description, fed with the reader's
// position and finished on success. Bar mode shows the description, a
// percentage, a bar as wide as the console allows, the bytes consumed
// against the total, the rate and the elapsed and remaining time; spinner
// mode shows a spinner frame, the description, the bytes and the rate.
// Each redraw blanks the line as far as the widest line drawn so far and
// draws over it, at most once per 65 ms. Where the console's width is
// known, no line is wider than that width less one column: the bar gives
// way first (down to its two ends), then the time group, then the line is
// cut; once the console has changed its width the blanking stays within
// it too. Where a line fits as the bar's formula makes it, and where the
// width is not known, it is drawn as the formula makes it. Completion (a total of 0 at
// creation, in bar mode a feeding that reaches the total, or finishing) is
// drawn at once and ended by a line feed; afterwards a redraw only blanks.
// The clock and the console come from outside, so that tests can drive it
// without sleeping.
//
// A failed write ends the redraw it belongs to and is reported by the call
// that made it; the display goes on with the next call.
//
// Threads: one thread only (the program's main thread). What the calls
// report is for tests; the program ignores it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tarnwick/frontend/progress_format.h"
#include "tarnwick/console/console.h"
#include "tarnwick/frontend/clock.h"

namespace tarnwick {

class ProgressDisplay {
 public:
  // Takes the start time and makes the first redraw request at once.
  ProgressDisplay(std::int64_t total, Clock& clock, Console& console);

  void SetDescription(std::string description);

  // Feeds the difference between `position` and the bytes counted so far.
  // False when the total is 0, the progress has passed the total, or a
  // write failed.
  bool SetPosition(std::int64_t position);

  // Completes the display. False as for SetPosition.
  bool Finish();

  // The end of a run at `position`: feeds it unless the last feeding gave
  // it already, so that the final line shows where the run ended and a
  // display already complete is blanked once, then finishes. False as for
  // SetPosition.
  bool FinishAt(std::int64_t position);

 private:
  // Steps shared by feeding and finishing, for an amount already worked out.
  bool feed(std::int64_t amount, std::int64_t now);
  // Draws unless the last ordinary redraw is too recent; completes the
  // display once the progress count is at the total.
  bool redraw(std::int64_t now);
  // Takes the console's width, asked at a redraw (0 when there is no
  // console): once it differs from the one before, the clearing text
  // blanks no more than the width minus one column, so that it never wraps
  // onto a row of its own. Where the width stays, so does the clearing.
  void followWidth(int width);
  // `width`: the console's width, or 0 when there is none.
  std::string buildLine(std::int64_t now, int width, bool wideBlock) const;
  double rate(std::int64_t now) const;
  // One write of the whole text, then a flush request.
  bool writeFlushed(std::string_view text);
  // In spinner mode the progress count stays 0 until finishing sets it to
  // the total, so equality means "complete" in both modes.
  bool atTotal() const { return progress_ == total_; }

  Clock& clock_;
  Console& console_;
  const std::int64_t total_;
  const bool spinner_;
  const HumanCount totalText_;
  const std::int64_t start_;
  std::string description_;
  double bytes_ = 0;
  std::int64_t progress_ = 0;
  int percent_ = 0;
  std::vector<double> samples_;  // bytes per second, oldest first
  std::int64_t lastSample_;
  std::int64_t bytesSinceSample_ = 0;
  std::int64_t lastRedraw_;
  int widest_ = 0;
  int width_ = 0;  // the console's width at the last redraw that knew it
  bool finished_ = false;
};

}  // namespace tarnwick
