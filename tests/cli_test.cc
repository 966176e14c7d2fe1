#include "tarnwick/frontend/cli.h"

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

// The message for an argument after the options, naming `shown`.
std::string stray(const std::string& shown) {
  return "unexpected argument \"" + shown +
         "\": tarnwick takes no file names and reads no option after one";
}

struct Case {
  std::vector<std::string> args;
  ParsedCommandLine::Action action;
  std::string file;  // with kRun: the parsed values
  std::string dir;
  std::string error;  // with kError: the message
};

TEST(CommandLine, Parse) {
  using P = ParsedCommandLine;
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
    SCOPED_TRACE(shown);
    ParsedCommandLine p = ParseCommandLine(c.args);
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
