// What a run wrote to standard error with the progress display's drawing
// taken out. The display and the extraction write to standard error
// without coordination, so the display may draw its line anywhere between
// the run's texts, even between a failure's message and the failure line
// after it; tests that compare the run's own texts compare what is left.
//
// The drawing is: a clearing (a carriage return, blanks, a carriage
// return), a bar line ("unpackage progress", or the checker's "check
// progress", the percentage, the bar, the
// counts and, below 100%, the times) or a spinner line, each line with the
// line end that follows it when the display was finished.
#pragma once

#include <regex>
#include <string>

namespace tarnwick::testing {

inline std::string WithoutDisplay(const std::string& err) {
  static const std::regex drawing(
      "\r *\r"
      "|\r(unpackage|check) progress +[0-9]+% \\|[^|\r\n]*\\| \\([^)\r\n]*\\)"
      "( \\[[^\\]\r\n]*\\])?\n?"
      "|\r\xE2\xA0[\x80-\xBF] (unpackage|check) progress \\([^)\r\n]*\\) \n?");
  return std::regex_replace(err, drawing, "");
}

// The display of a run from a file that ended well: its final line, with
// 100, the full bar, the counts `counts` (a pattern) and a rate, however
// soon the run ended, then the one blanking of the finishing that follows
// the completion. On a machine slow enough for the run to last longer,
// ordinary redraws come first.
inline bool IsFinishedBarDisplay(const std::string& err,
                                 const std::string& description,
                                 const std::string& counts) {
  std::regex display("[^\n]*\r *\r\r" + description +
                     " 100% \\|(\xE2\x96\x88)+\\| \\(" + counts +
                     ", [0-9.]+ [kM]B/s\\)\n\r *\r");
  return std::regex_match(err, display);
}

// Spinner mode, ended well: its final line, with the count `count` (a
// pattern) and a rate, and the line end. On a machine slow enough for the
// run to last longer, ordinary lines come first, each cleared by the next.
inline bool IsFinishedSpinnerDisplay(const std::string& err,
                                     const std::string& description,
                                     const std::string& count) {
  std::regex display("\r\r(\r[^\r\n]*\r *\r)*"
                     "\r\xE2\xA0[\x80-\xBF] " + description + " \\(" +
                     count + ", [0-9.]+ [kM]B/s\\) \n");
  return std::regex_match(err, display);
}

}  // namespace tarnwick::testing
