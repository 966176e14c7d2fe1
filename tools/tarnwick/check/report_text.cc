/*
 * Formats the check's findings, files, comparison and totals as lines of text, which TextWriter
 * passes on as the events arrive. Each line function returns finished text with its line feed and
 * keeps no state, so TextWriter only chooses what to write and in which order. Lines that carry
 * names or messages are put together first and then escaped as a whole, with the line feed added
 * afterwards so that it stays outside the escaping. The kind names here serve the JSON report; the
 * text lines do not print them.
 */
#include "tarnwick/check/report_text.h"

#include <cstdio>

#include "tarnwick/check/against.h"
#include "tarnwick/check/texts.h"
#include "tarnwick/pathrules/flavour.h"
#include "tarnwick/text/terminal_text.h"

namespace tarnwick::check {
namespace {

// Only 1 takes the singular, so zero reads "0 files".
std::string counted(std::uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// "Linux", "Windows" or "Linux and Windows".
std::string systems(unsigned bits) {
  // Both bits must be set for the joined form. Otherwise the Windows bit decides, and a set
  // without it, even an empty one, gets the Posix system's name.
  if (bits == kBoth) {
    return std::string(pathrules::SystemName(pathrules::Flavour::kPosix)) +
           texts::kAndWindows + pathrules::SystemName(pathrules::Flavour::kWindows);
  }
  return pathrules::SystemName((bits & kWindows) != 0 ? pathrules::Flavour::kWindows
                                                      : pathrules::Flavour::kPosix);
}

}  // namespace

// These strings are the "kind" values of the JSON report, so changing one changes what its readers
// have to match. A new Kind needs a case here, or its name comes out empty.
const char* KindName(Kind kind) {
  switch (kind) {
    case Kind::kStructure:
      return "structure";
    case Kind::kChecksum:
      return "checksum";
    case Kind::kAfterEnd:
      return "after-end";
    case Kind::kMakeDir:
      return "mkdir";
    case Kind::kOpen:
      return "open";
    case Kind::kWrite:
      return "write";
    case Kind::kSpelling:
      return "spelling";
    case Kind::kLargeFile:
      return "large-file";
    case Kind::kMemory:
      return "memory";
    case Kind::kDescriptors:
      return "descriptors";
    case Kind::kNoEnd:
      return "no-end";
    case Kind::kHole:
      return "hole";
    case Kind::kOverlap:
      return "overlap";
    case Kind::kRefused:
      return "refused";
    case Kind::kSameFile:
      return "same-file";
    case Kind::kUnknownChunks:
      return "unknown-chunks";
  }
  return "";
}

std::string ProblemLine(const Report& report, const Problem& problem) {
  std::string line = "at byte " + std::to_string(problem.position) + ": ";
  if (problem.hasPath) {
    line += problem.path.empty() ? texts::kEmptyPath : problem.path;
    line += ": ";
  }
  if (report.IsProblem(problem)) {
    // The bracket closed here is the one that kStopsA opens.
    line += problem.text + texts::kStopsA + systems(problem.stops) + ")";
  } else {
    line += texts::kNote;
    if (problem.found != kBoth) line += texts::kOn + systems(problem.found) + ": ";
    line += problem.text;
  }
  return EscapeControls(line) + "\n";
}

std::string ListLine(const Report& report, const FileRecord& file) {
  // The widths are minimums: a larger number pushes the columns to the right but is not cut. Two
  // 64-bit numbers of 20 digits, two spaces and the terminating zero take 43 bytes, so 64 are
  // enough.
  char numbers[64];
  std::snprintf(numbers, sizeof numbers, "%15llu %8llu ",
                static_cast<unsigned long long>(file.size),
                static_cast<unsigned long long>(file.chunks));
  std::string_view path = report.Path(file);
  // Both words are padded to 11 characters so that the paths line up.
  return numbers + std::string(report.Complete(file) ? "complete   " : "incomplete ") +
         EscapeControls(path.empty() ? texts::kEmptyPath : path) + "\n";
}

std::string ComparisonLines(const Report& report, const Comparison& comparison) {
  std::string out;
  // Captures out by reference and appends to it, so the lines appear in the order of the calls.
  auto line = [&out](std::string_view path, const std::string& text) {
    out += EscapeControls(texts::kTree +
                          std::string(path.empty() ? texts::kEmptyPath : path) +
                          ": " + text) +
           "\n";
  };
  for (std::size_t i = 0; i < comparison.Files().size(); ++i) {
    // The two lists are matched by index, so report must be the one that the comparison was made
    // from.
    const TreeFile& tree = comparison.Files()[i];
    const FileRecord& archived = report.files[i];
    std::string_view path = report.Path(archived);
    switch (tree.status) {
      case TreeStatus::kMissing:
        line(path, texts::kMissing);
        break;
      case TreeStatus::kUnreadable:
        line(path, texts::kCannotRead + tree.error);
        break;
      case TreeStatus::kDiffers:
        // A differing file can get two lines, one for its content and one for its size. With a
        // first range of 10 up to 20 and sizes 100 and 120, it gets "10 to 19" and then both
        // sizes; with no range, only the size line.
        if (!tree.differing.empty()) {
          auto [begin, end] = *tree.differing.begin();
          std::string text = texts::kDiffersAt + std::to_string(begin) + " to " +
                             std::to_string(end - 1);
          if (tree.differing.size() > 1) {
            text += ", " + std::to_string(tree.differing.size()) + texts::kMoreRanges;
          }
          line(path, text);
        }
        if (tree.size != archived.size) {
          line(path, texts::kSizeInTree + std::to_string(tree.size) +
                         texts::kSizeInArchive + std::to_string(archived.size));
        }
        break;
      // These files get no line of their own. They are listed rather than left to a default, so
      // that a compiler can warn about a status not handled here.
      case TreeStatus::kMatch:
      case TreeStatus::kSkipped:
        break;
    }
  }
  for (const std::string& err : comparison.Unlisted()) {
    out += EscapeControls(texts::kTree + err) + "\n";
  }
  for (const std::string& extra : comparison.Extra()) line(extra, texts::kExtra);
  out += EscapeControls("tree " + comparison.Dir() + ": " +
                        std::to_string(comparison.Matching()) + " match, " +
                        std::to_string(comparison.Problems()) +
                        " differ or are missing, " +
                        std::to_string(comparison.Extra().size()) + " extra") +
         "\n";
  return out;
}

std::string SummaryLine(const Report& report) {
  std::string line = counted(report.files.size(), "file", "files") + ", " +
                     counted(report.chunks, "chunk", "chunks") + ", " +
                     counted(static_cast<std::uint64_t>(report.bytes), "byte", "bytes") +
                     ": ";
  std::uint64_t problems = report.problems;
  if (problems == 0) {
    line += "no problems";
  } else {
    line += counted(problems, "problem", "problems") + "; stopping a restore: ";
    // Stays empty until a system has been printed, so a skipped first system leaves no stray
    // comma. With only Windows judged, 3 problems of which 2 stop it read "3 problems; stopping a
    // restore: 2 on Windows".
    const char* comma = "";
    for (pathrules::Flavour flavour :
         {pathrules::Flavour::kPosix, pathrules::Flavour::kWindows}) {
      if ((report.judged & BitOf(flavour)) == 0) continue;
      line += comma + std::to_string(report.Stopping(BitOf(flavour))) + " " +
              texts::kOn + pathrules::SystemName(flavour);
      comma = ", ";
    }
  }
  if (std::uint64_t notes = report.notes; notes > 0) {
    line += "; " + counted(notes, "note", "notes");
  }
  return line + "\n";
}

void TextWriter::Finding(const Report& report, const Problem& problem) {
  write_(ProblemLine(report, problem));
}

void TextWriter::FileDone(const Report& report, const FileRecord& file) {
  if (list_) write_(ListLine(report, file));
}

void TextWriter::End(const Report& report, const Comparison* comparison) {
  // The comparison comes first, so that the summary is the last line either way.
  if (comparison != nullptr) write_(ComparisonLines(report, *comparison));
  write_(SummaryLine(report));
}

}  // namespace tarnwick::check
