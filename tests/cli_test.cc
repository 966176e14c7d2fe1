#include "tarnwick/frontend/cli.h"
#include "tarnwick/frontend/pack_cli.h"

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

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

// The packer's options: the payload size with its suffixes and bounds,
// the quiet switch, the version, and the errors of each.
TEST(CommandLine, PackLine) {
  struct PackCase {
    std::vector<std::string> args;
    CommandRequest::Action action;
    std::uint64_t payload;  // with kRun
    bool quiet;
    std::string error;  // with kError: the message
  };
  using P = CommandRequest;
  const std::string bad = " for -payload: expected a byte count from 1 to 1G, "
                          "with an optional K, M or G";
  const PackCase cases[] = {
      {{}, P::kRun, 1 << 20, false, ""},
      {{"-payload", "1"}, P::kRun, 1, false, ""},
      {{"-payload=64K"}, P::kRun, 64 << 10, false, ""},
      {{"--payload", "64k", "-q"}, P::kRun, 64 << 10, true, ""},
      {{"-payload", "3M"}, P::kRun, 3 << 20, false, ""},
      {{"-payload", "1g"}, P::kRun, 1 << 30, false, ""},
      {{"-payload", "1073741824"}, P::kRun, 1 << 30, false, ""},
      {{"-q=true", "-q=false"}, P::kRun, 1 << 20, false, ""},
      {{"-q", "stray", "-payload", "x"}, P::kRun, 1 << 20, true, ""},
      {{"-version"}, P::kVersion, 0, false, ""},
      {{"-version=false"}, P::kRun, 1 << 20, false, ""},
      {{"-payload", "0"}, P::kError, 0, false, "invalid value 0" + bad},
      {{"-payload", "1073741825"}, P::kError, 0, false, "invalid value 1073741825" + bad},
      {{"-payload", "2G"}, P::kError, 0, false, "invalid value 2G" + bad},
      {{"-payload", "1.5M"}, P::kError, 0, false, "invalid value 1.5M" + bad},
      {{"-payload", "K"}, P::kError, 0, false, "invalid value K" + bad},
      {{"-payload", "-1"}, P::kError, 0, false, "invalid value -1" + bad},
      {{"-payload", "1KB"}, P::kError, 0, false, "invalid value 1KB" + bad},
      {{"-payload="}, P::kError, 0, false, "invalid value " + bad},
      {{"-q=yes"}, P::kError, 0, false, "invalid boolean value yes for -q"},
      {{"-quiet"}, P::kError, 0, false, "flag provided but not defined: -quiet"},
  };
  for (const PackCase& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += "[" + a + "]";
    SCOPED_TRACE(shown);
    ParsedPackLine p = ParsePackLine(c.args);
    ASSERT_EQ(p.action, c.action) << p.error;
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
