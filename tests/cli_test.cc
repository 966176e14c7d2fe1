/*
 * Feeds tables of argument lists to ParseCommandLine and ParsePackLine and compares each result
 * with its row. The lists start after the program name, so an empty list stands for a call without
 * arguments. The action is compared first because it decides which other fields of a row count:
 * the parsed values for a run, the message for an error, and nothing more for help or version. The
 * usage text is compared separately, as one exact string.
 */
#include "tarnwick/frontend/cli.h"
#include "tarnwick/frontend/pack_cli.h"

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

// The message for an argument after the options, naming `shown`.
std::string stray(const std::string& shown) {
  // Nothing is escaped here, so a row must pass the text as the message shows it: the argument
  // with byte 1 and a newline is expected as \x01\n spelled out in visible characters.
  return "unexpected argument \"" + shown +
         "\": tarnwick takes no file names and reads no option after one";
}

struct Case {
  std::vector<std::string> args;
  ParsedCommandLine::Action action;
  std::string file;  // with kRun: the parsed values
  // "." is what a run gets without -dir; an explicit "-dir=" keeps the empty string instead.
  std::string dir;
  std::string error;  // with kError: the message
};

TEST(CommandLine, Parse) {
  using P = ParsedCommandLine;
  // An option that needs a value takes the next word whatever it looks like: "-file -dir" sets
  // file to "-dir", so a further "out" is stray, and "-dir --" sets dir to "--" instead of ending
  // the options. A repeated option keeps its last value. Help wins as soon as it is read, so the
  // unknown -File after -h goes unreported, while a stray word before -h is an error.
  const Case cases[] = {
      {{}, P::kRun, "", ".", ""},
      {{"-file=", "-dir", "out"}, P::kRun, "", "out", ""},
      {{"-file", ""}, P::kRun, "", ".", ""},
      {{"--file=a.xb"}, P::kRun, "a.xb", ".", ""},
      {{"-file", "a.xb"}, P::kRun, "a.xb", ".", ""},
      {{"-file=a=b"}, P::kRun, "a=b", ".", ""},
      {{"-file", "-dir"}, P::kRun, "-dir", ".", ""},
      {{"-file", "-dir", "out"}, P::kError, "", "", stray("out")},
      {{"-dir", "a", "-dir", "b"}, P::kRun, "", "b", ""},
      {{"-dir", "--"}, P::kRun, "", "--", ""},
      {{"-dir="}, P::kRun, "", "", ""},
      // The forms that end the options, with nothing after them.
      {{"-dir", "x", "-"}, P::kRun, "", "x", ""},
      {{"-dir", "x", "--"}, P::kRun, "", "x", ""},
      {{"-file=a.xb", ""}, P::kRun, "a.xb", ".", ""},
      {{"-h"}, P::kHelp, "", "", ""},
      {{"--help"}, P::kHelp, "", "", ""},
      {{"-help=yes"}, P::kHelp, "", "", ""},
      {{"-dir", "x", "-h", "-File"}, P::kHelp, "", "", ""},
      {{"-File"}, P::kError, "", "", "flag provided but not defined: -File"},
      {{"--nope=1"}, P::kError, "", "", "flag provided but not defined: -nope"},
      {{"-file"}, P::kError, "", "", "flag needs an argument: -file"},
      {{"-dir", "x", "--dir"}, P::kError, "", "", "flag needs an argument: -dir"},
      {{"---file"}, P::kError, "", "", "bad flag syntax: ---file"},
      {{"-=x"}, P::kError, "", "", "bad flag syntax: -=x"},
      // Words among the options, or after the forms that end them: the
      // first of them is named, and nothing after it is read.
      {{"a.xb"}, P::kError, "", "", stray("a.xb")},
      {{"-file", "a.xb", "d/f", "-dir", "sel"}, P::kError, "", "", stray("d/f")},
      {{"-file", "a.xb", "-dir", "sel", "d/f"}, P::kError, "", "", stray("d/f")},
      {{"-dir", "x", "rest", "-File"}, P::kError, "", "", stray("rest")},
      {{"x", "-h"}, P::kError, "", "", stray("x")},
      {{"-", "-dir", "x"}, P::kError, "", "", stray("-dir")},
      {{"--", "-dir", "x"}, P::kError, "", "", stray("-dir")},
      {{"", "x"}, P::kError, "", "", stray("x")},
      {{"--", ""}, P::kError, "", "", stray("")},
      {{"-dir", "x", "\x01\n"}, P::kError, "", "", stray("\\x01\\n")},
      {{"--=x"}, P::kError, "", "", "bad flag syntax: --=x"},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += "[" + a + "]";
    // The brackets keep empty arguments visible in a failure: "--" followed by "" shows as [--][].
    SCOPED_TRACE(shown);
    ParsedCommandLine p = ParseCommandLine(c.args);
    // A wrong action leaves the test at once, skipping the remaining rows, since the fields below
    // would mean nothing; the parser's message is printed to tell why.
    ASSERT_EQ(p.action, c.action) << p.error;
    if (c.action == P::kRun) {
      EXPECT_EQ(p.options.file, c.file);
      EXPECT_EQ(p.options.dir, c.dir);
    }
    if (c.action == P::kError) {
      EXPECT_EQ(p.error, c.error);
    }
  }
}

TEST(CommandLine, Usage) {
  // Adjacent literals join, so two spaces stand before "(default"; the help lines start with four
  // spaces and a tab.
  EXPECT_EQ(Usage("./tw"),
            "Usage of ./tw:\n"
            "  -dir string\n"
            "    \tInput target dir path, default is current dir .  "
            "(default \".\")\n"
            "  -file string\n"
            "    \tInput xb file, default is stdin\n");
}

// The packer's options: the payload size with its suffixes and bounds,
// the quiet switch, the version, and the errors of each.
TEST(CommandLine, PackLine) {
  struct PackCase {
    std::vector<std::string> args;
    // Rows that do not run carry 0 here as a filler that is never compared.
    std::uint64_t payload;  // with kRun
    std::string error;      // with kError: the message
    CommandRequest::Action action;
    bool quiet;
  };
  using P = CommandRequest;
  // Starts with its own space, so the row for "-payload=" expects two spaces in a row where the
  // empty value stands.
  const std::string bad = " for -payload: expected a byte count from 1 to 1G, "
                          "with an optional K, M or G";
  // Without -payload the size is 1 << 20, or 1048576. The upper bound is inclusive: 1g and
  // 1073741824 both give 1 << 30, and one byte more is refused. Unlike -payload, a bare -q takes
  // no following word, so "stray" is reported and the bad payload "x" after it is never reached.
  const PackCase cases[] = {
      {{}, 1 << 20, "", P::kRun, false},
      {{"-payload", "1"}, 1, "", P::kRun, false},
      {{"-payload=64K"}, 64 << 10, "", P::kRun, false},
      {{"--payload", "64k", "-q"}, 64 << 10, "", P::kRun, true},
      {{"-payload", "3M"}, 3 << 20, "", P::kRun, false},
      {{"-payload", "1g"}, 1 << 30, "", P::kRun, false},
      {{"-payload", "1073741824"}, 1 << 30, "", P::kRun, false},
      {{"-q=true", "-q=false"}, 1 << 20, "", P::kRun, false},
      {{"-q", "stray", "-payload", "x"}, 0,
       "unexpected argument \"stray\": tarnwick-pack takes no file names and "
       "reads no option after one",
       P::kError, false},
      {{"-version"}, 0, "", P::kVersion, false},
      {{"-version=false"}, 1 << 20, "", P::kRun, false},
      {{"-payload", "0"}, 0, "invalid value 0" + bad, P::kError, false},
      {{"-payload", "1073741825"}, 0, "invalid value 1073741825" + bad, P::kError, false},
      {{"-payload", "2G"}, 0, "invalid value 2G" + bad, P::kError, false},
      {{"-payload", "1.5M"}, 0, "invalid value 1.5M" + bad, P::kError, false},
      {{"-payload", "K"}, 0, "invalid value K" + bad, P::kError, false},
      {{"-payload", "-1"}, 0, "invalid value -1" + bad, P::kError, false},
      {{"-payload", "1KB"}, 0, "invalid value 1KB" + bad, P::kError, false},
      {{"-payload="}, 0, "invalid value " + bad, P::kError, false},
      {{"-q=yes"}, 0, "invalid boolean value yes for -q", P::kError, false},
      {{"-quiet"}, 0, "flag provided but not defined: -quiet", P::kError, false},
  };
  for (const PackCase& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += "[" + a + "]";
    SCOPED_TRACE(shown);
    ParsedPackLine p = ParsePackLine(c.args);
    ASSERT_EQ(p.action, c.action) << p.error;
    // The version row is checked by its action alone, and quiet is not compared for errors, even
    // where -q was read before the stray word.
    if (c.action == P::kRun) {
      EXPECT_EQ(p.options.payload, c.payload);
      EXPECT_EQ(p.options.quiet, c.quiet);
    }
    if (c.action == P::kError) {
      EXPECT_EQ(p.error, c.error);
    }
  }
}

}  // namespace
}  // namespace tarnwick
