/*
 * Checks the command-line grammar with a table of argument lists and the help text with one exact
 * string. A row's expected action decides which of its other expectations are compared. The lists
 * hold no program name, so parsing starts at their first element.
 */
#include "tarnwick/frontend/cli.h"

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

// For kHelp the strings are not compared, so their empty values say nothing about the parsed
// options.
struct Case {
  std::vector<std::string> args;
  ParsedCommandLine::Action action;
  std::string file;  // with kRun: the parsed values
  std::string dir;
  std::string error;  // with kError: the message
};

TEST(CommandLine, Parse) {
  using P = ParsedCommandLine;
  // A flag's value is the next argument even if it looks like a flag: "-file", "-dir", "out" gives
  // file "-dir", then "out" ends parsing with dir still ".".
  const Case cases[] = {
      {{}, P::kRun, "", ".", ""},
      {{"a.xb"}, P::kRun, "", ".", ""},
      {{"-file=", "-dir", "out"}, P::kRun, "", "out", ""},
      {{"-file", ""}, P::kRun, "", ".", ""},
      {{"--file=a.xb"}, P::kRun, "a.xb", ".", ""},
      {{"-file", "a.xb"}, P::kRun, "a.xb", ".", ""},
      {{"-file=a=b"}, P::kRun, "a=b", ".", ""},
      {{"-file", "-dir", "out"}, P::kRun, "-dir", ".", ""},
      {{"-dir", "a", "-dir", "b"}, P::kRun, "", "b", ""},
      {{"-dir", "--"}, P::kRun, "", "--", ""},
      {{"-dir="}, P::kRun, "", "", ""},
      {{"-", "-dir", "x"}, P::kRun, "", ".", ""},
      {{"--", "-dir", "x"}, P::kRun, "", ".", ""},
      {{"-dir", "x", "rest", "-File"}, P::kRun, "", "x", ""},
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
      {{"--=x"}, P::kError, "", "", "bad flag syntax: --=x"},
  };
  for (const Case& c : cases) {
    std::string shown;
    // Brackets keep empty arguments visible: {"-file", ""} shows as [-file][].
    for (const std::string& a : c.args) shown += "[" + a + "]";
    SCOPED_TRACE(shown);
    ParsedCommandLine p = ParseCommandLine(c.args);
    // A wrong action ends the whole test, leaving later rows unchecked.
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
  // Spacing and flag order count too, so rewording the help means changing this string.
  EXPECT_EQ(Usage("./tw"),
            "Usage of ./tw:\n"
            "  -dir string\n"
            "    \tInput target dir path, default is current dir .  "
            "(default \".\")\n"
            "  -file string\n"
            "    \tInput xb file, default is stdin\n");
}

}  // namespace
}  // namespace tarnwick
