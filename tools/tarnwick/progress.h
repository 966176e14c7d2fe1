// ProgressDisplay: the one-line progress display on standard error.
//
// Created with the input's size as its total (-1 for none: spinner mode),
// given a description, fed with the reader's position and finished on
// success. Redraws in place with carriage returns and blanks, at most once
// per 65 ms except for completion, which is drawn at once and ended by a
// line feed. The clock and the console come from outside, so that tests
// can drive it without sleeping.
//
// Threads: one thread only (the program's main thread). What the calls
// report is for tests; the program ignores it.
#pragma once

#include <cstdint>
#include <string>

#include "console.h"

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

 private:
  Clock& clock_;
  Console& console_;
  std::int64_t total_;
  std::string description_;
};

}  // namespace tarnwick
