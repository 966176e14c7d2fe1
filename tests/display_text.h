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

}  // namespace tarnwick::testing
