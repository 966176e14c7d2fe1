// The report of a check as lines of text for a terminal or a file: one
// line per problem, one per file for the listing, and the summary. Names
// from the archive are escaped (text/terminal_text.h) like every name the
// programs print.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "tarnwick/check/findings.h"

namespace tarnwick::check {

class Comparison;

// The report as lines of text as it is made: each finding's line, and
// with `list` each file's line once its record is final; the comparison
// and the summary at the end. Lines go to `write` in pieces.
class TextWriter : public ReportWriter {
 public:
  TextWriter(bool list, std::function<void(std::string_view)> write)
      : list_(list), write_(std::move(write)) {}
  void Finding(const Report& report, const Problem& problem) override;
  void FileDone(const Report& report, const FileRecord& file) override;
  // The comparison's lines, when there is one, and the summary.
  void End(const Report& report, const Comparison* comparison);

 private:
  bool list_;
  std::function<void(std::string_view)> write_;
};

// "at byte <position>: <path>: <text> (stops a restore on <systems>)\n"
// for a problem; a finding of the stream itself has no path; a note says
// "note: " before its text, and "on <system>: " when one system's restore
// found it alone.
std::string ProblemLine(const Report& report, const Problem& problem);

// "<size> <chunks> complete|incomplete <path>\n", the numbers
// right-aligned in 15 and 8 columns.
std::string ListLine(const Report& report, const FileRecord& file);

// The comparison with a restored tree: one line per file that is missing,
// differs (its first differing range) or cannot be read, per directory
// that cannot be listed, and per extra file; then "tree <dir>: <n> match,
// <n> differ or are missing, <n> extra\n".
std::string ComparisonLines(const Report& report, const Comparison& comparison);

// "<n> files, <n> chunks, <n> bytes: no problems\n", or in its place
// "<n> problems; stopping a restore: <n> on Linux, <n> on Windows" for
// the systems judged; "; <n> notes" behind, when there are notes.
std::string SummaryLine(const Report& report);

}  // namespace tarnwick::check
