#include "tarnwick/frontend/progress.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tarnwick/frontend/progress_format.h"

namespace tarnwick {
namespace {

using Log = std::vector<std::string>;

constexpr char kFlush[] = "<flush>";

// An arbitrary clock origin, so that nothing can pass by counting from 0.
constexpr std::int64_t kOrigin = 987654321987;

constexpr std::int64_t Ms(std::int64_t millis) { return millis * 1000000; }

class FakeClock : public Clock {
 public:
  std::int64_t NowNanos() override { return kOrigin + sinceOrigin; }
  std::int64_t sinceOrigin = 0;
};

// Records every write and flush request in order.
class FakeConsole : public Console {
 public:
  bool Write(std::string_view text) override {
    log.emplace_back(text);
    return !(fails && fails(text));
  }
  void Flush() override { log.emplace_back(kFlush); }
  int Width() override { return width; }
  unsigned CodePage() override { return codePage; }

  Log Take() { return std::exchange(log, {}); }

  Log log;
  int width = 80;
  unsigned codePage = 0;
  // Which writes fail; none when empty.
  std::function<bool(std::string_view)> fails;
};

bool IsClearing(std::string_view text) { return text.back() == '\r'; }

// A three-byte UTF-8 character, written out independently of the program.
std::string Utf8(char32_t c) {
  return {static_cast<char>(0xE0 | (c >> 12)),
          static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
          static_cast<char>(0x80 | (c & 0x3F))};
}

std::string Clear(int blanks) {
  return "\r" + std::string(static_cast<std::size_t>(blanks), ' ') + "\r";
}

std::string Bar(int filled, int cells) {
  std::string bar = "|";
  for (int i = 0; i < filled; ++i) bar += Utf8(0x2588);
  return bar + std::string(static_cast<std::size_t>(cells - filled), ' ') + "|";
}

std::string Line(std::string_view text) { return "\r" + std::string(text); }

Log Redraw(const std::string& clearing, const std::string& line) {
  return {clearing, kFlush, line, kFlush};
}

// The final line ends with a line feed that is not flushed.
Log Completion(const std::string& clearing, const std::string& line) {
  return {clearing, kFlush, line, kFlush, "\n"};
}

Log Joined(Log first, const Log& then) {
  first.insert(first.end(), then.begin(), then.end());
  return first;
}

// One call on the display: a feeding of `position`, or finishing when none;
// with `atEnd`, the end of a run at `position`.
struct Step {
  std::int64_t at;  // nanoseconds after creation
  std::optional<std::int64_t> position;
  bool reported;
  Log writes;
  bool atEnd = false;
};

constexpr std::nullopt_t kFinish = std::nullopt;

class ProgressDisplayTest : public ::testing::Test {
 protected:
  // Creates the display as the program does and returns what creation wrote.
  Log Create(std::int64_t total) {
    clock_.sinceOrigin = 0;
    display_.emplace(total, clock_, console_);
    display_->SetDescription("unpackage progress");
    return console_.Take();
  }

  void Run(const std::vector<Step>& steps) {
    for (const Step& step : steps) {
      SCOPED_TRACE(testing::Message() << "at " << step.at << " ns");
      clock_.sinceOrigin = step.at;
      bool reported = !step.position ? display_->Finish()
                      : step.atEnd   ? display_->FinishAt(*step.position)
                                     : display_->SetPosition(*step.position);
      EXPECT_EQ(reported, step.reported);
      EXPECT_EQ(console_.Take(), step.writes);
    }
  }

  FakeClock clock_;
  FakeConsole console_;
  std::optional<ProgressDisplay> display_;
};

TEST_F(ProgressDisplayTest, BarModeRun) {
  EXPECT_EQ(Create(2000000), Log{});
  Run({
      {0, 0, true, {}},
      {Ms(1000), 500000, true,
       Redraw(Clear(0), Line("unpackage progress  25% " + Bar(3, 15) +
                             " (488 kB/1.9 MB, 488.281 kB/s) [1s:3s]"))},
      {Ms(2000), 1000000, true,
       Redraw(Clear(79), Line("unpackage progress  50% " + Bar(7, 15) +
                              " (977 kB/1.9 MB, 488.281 kB/s) [2s:2s]"))},
      {Ms(3000), 1500000, true,
       Redraw(Clear(79), Line("unpackage progress  75% " + Bar(13, 18) +
                              " (1.4/1.9 MB, 488.281 kB/s) [3s:1s]"))},
      // Finished: the rate is the byte count over the whole time.
      {Ms(4000), kFinish, true,
       Completion(Clear(79), Line("unpackage progress 100% " + Bar(18, 18) +
                                  " (1.4/1.9 MB, 366.211 kB/s)"))},
  });
}

TEST_F(ProgressDisplayTest, SpinnerModeRun) {
  EXPECT_EQ(Create(-1), Log{});
  Run({
      {0, 0, true, {}},
      {Ms(1000), 3000000, true,
       Redraw(Clear(0), Line(Utf8(0x280B) +
                             " unpackage progress (2.9 MB, 2.861 MB/s) "))},
      {Ms(2109), 6000000, true,
       Redraw(Clear(42), Line(Utf8(0x2819) +
                              " unpackage progress (5.7 MB, 2.720 MB/s) "))},
      // The frame follows the time, not the number of redraws.
      {Ms(3109), 9000000, true,
       Redraw(Clear(42), Line(Utf8(0x2819) +
                              " unpackage progress (8.6 MB, 2.767 MB/s) "))},
      {Ms(4000), kFinish, true,
       Completion(
           Clear(42),
           Line(Utf8(0x280B) + " unpackage progress (8.6 MB, 2.146 MB/s) "))},
  });
}

// A line narrower than the one before it (1024 kB becomes 1.0 MB) leaves
// the clearing as wide as the widest line drawn so far.
TEST_F(ProgressDisplayTest, ClearingKeepsTheWidthOfTheWidestLine) {
  Create(-1);
  std::string frame = Utf8(0x280B);
  Run({
      {Ms(1000), 1048575, true,
       Redraw(Clear(0),
              Line(frame + " unpackage progress (1024 kB, 1023.999 kB/s) "))},
      {Ms(2000), 1048576, true,
       Redraw(Clear(46),
              Line(frame + " unpackage progress (1.0 MB, 512.000 kB/s) "))},
      {Ms(3000), 1048577, true,
       Redraw(Clear(46),
              Line(frame + " unpackage progress (1.0 MB, 341.334 kB/s) "))},
  });
}

// Finished within the first second, whether fed at its start or not at
// all: the final line shows no rate, since no second has passed.
TEST_F(ProgressDisplayTest, FinishedWithinTheFirstSecond) {
  const std::vector<Step> runs[] = {
      {{0, 0, true, {}}, {Ms(1000), kFinish, true, {}}},
      {{Ms(300), kFinish, true, {}}},
  };
  for (std::vector<Step> steps : runs) {
    SCOPED_TRACE(steps.size());
    steps.back().writes =
        Completion(Clear(0), Line("unpackage progress 100% " + Bar(30, 30) +
                                  " ( 0B/1.9 MB, )"));
    clock_.sinceOrigin = 0;
    Create(2000000);
    Run(steps);
  }
}

TEST_F(ProgressDisplayTest, TotalZeroCompletesAtCreation) {
  // Drawn before the description is set, with a percentage never computed.
  EXPECT_EQ(Create(0), Completion("\r\r", Line("   0% " + Bar(0, 52) +
                                               " ( 0/ 0B, ) [0s:0s]")));
  Run({
      {Ms(1000), 0, false, {}},
      {Ms(2000), 10, false, {}},
      {Ms(3000), kFinish, false, {}},
  });
}

TEST_F(ProgressDisplayTest, FeedingThatReachesTheTotalCompletes) {
  Create(2000000);
  Run({
      {0, 0, true, {}},
      {Ms(1000), 2000000, true,
       Completion(Clear(0), Line("unpackage progress 100% " + Bar(20, 20) +
                                 " (1.9/1.9 MB, 1.907 MB/s)"))},
      // The final line was no ordinary redraw: the widest line is still 0.
      {Ms(2000), 2000000, true, {"\r\r", kFlush}},
      {Ms(3000), kFinish, true, {"\r\r", kFlush}},
  });
}

// The end of a run shows where it ended: a position the monitor has not
// fed yet is fed first, one it has fed is not fed twice (a display already
// complete is blanked once, a spinner is not redrawn before its last line).
TEST_F(ProgressDisplayTest, EndOfARunFeedsOnlyAPositionNotYetFed) {
  struct Case {
    const char* name;
    std::int64_t total;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"ended past the last feeding",
       2000000,
       {{0, 0, true, {}},
        {Ms(1000), 500000, true,
         Redraw(Clear(0), Line("unpackage progress  25% " + Bar(3, 15) +
                               " (488 kB/1.9 MB, 488.281 kB/s) [1s:3s]"))},
        {Ms(1500), 2000000, true,
         Joined(Completion(Clear(79),
                           Line("unpackage progress 100% " + Bar(20, 20) +
                                " (1.9/1.9 MB, 1.272 MB/s)")),
                {Clear(79), kFlush}),
         true}}},
      {"completed by the last feeding",
       2000000,
       {{0, 0, true, {}},
        {Ms(1000), 2000000, true,
         Completion(Clear(0), Line("unpackage progress 100% " + Bar(20, 20) +
                                   " (1.9/1.9 MB, 1.907 MB/s)"))},
        {Ms(1200), 2000000, true, {"\r\r", kFlush}, true}}},
      {"a spinner at the last feeding",
       -1,
       {{0, 0, true, {}},
        {Ms(1000), 3000000, true,
         Redraw(Clear(0), Line(Utf8(0x280B) +
                               " unpackage progress (2.9 MB, 2.861 MB/s) "))},
        {Ms(1500), 3000000, true,
         Completion(Clear(42), Line(Utf8(0x2834) +
                                    " unpackage progress (2.9 MB, 1.907 MB/s) ")),
         true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Create(c.total);
    Run(c.steps);
  }
}

TEST_F(ProgressDisplayTest, ReachingTheTotalIgnoresTheInterval) {
  Create(4096);
  Run({{Ms(10), 4096, true,
        Completion(Clear(0), Line("unpackage progress 100% " + Bar(18, 18) +
                                  " (4.0/4.0 kB, 400.000 kB/s)"))}});
}

TEST_F(ProgressDisplayTest, FeedingPastTheTotal) {
  Create(1000);
  std::string first = "unpackage progress  50% " + Bar(10, 20) +
                      " (500/1000 B, 0.488 kB/s) [1s:1s]";
  Run({
      {Ms(1000), 500, true, Redraw(Clear(0), Line(first))},
      {Ms(2000), 1500, false, {}},
      // The progress no longer moves, so every later feeding fails as well.
      {Ms(3000), 1600, false, {}},
      // Finishing draws the byte count above the total.
      {Ms(4000), kFinish, true,
       Completion(Clear(79), Line("unpackage progress 100% " + Bar(17, 17) +
                                  " (1.6 kB/1000 B, 0.391 kB/s)"))},
      {Ms(5000), 1700, true, {Clear(79), kFlush}},
  });
}

TEST_F(ProgressDisplayTest, RedrawsAtMostEvery65Milliseconds) {
  Create(-1);
  std::string frame = Utf8(0x280B);
  Run({
      {Ms(65) - 1, 100, true, {}},
      {Ms(65), 100, true,
       Redraw(Clear(0),
              Line(frame + " unpackage progress (100 B, 1.502 kB/s) "))},
      {Ms(129), 100, true, {}},
      {Ms(130), 100, true,
       Redraw(Clear(41),
              Line(Utf8(0x2819) + " unpackage progress (100 B, 0.751 kB/s) "))},
  });
}

TEST_F(ProgressDisplayTest, SamplesOnlyAfterMoreThanHalfASecond) {
  Create(-1);
  Run({
      // Exactly half a second takes no sample: the rate is over the whole
      // time, 1000 B in 0.5 s.
      {Ms(500), 1000, true,
       Redraw(Clear(0), Line(Utf8(0x2834) +
                             " unpackage progress (1000 B, 1.953 kB/s) "))},
      // The first sample holds every byte since the start: 3000 B in 0.6 s.
      {Ms(600), 3000, true,
       Redraw(Clear(42), Line(Utf8(0x2826) +
                              " unpackage progress (2.9 kB, 4.883 kB/s) "))},
  });
}

TEST_F(ProgressDisplayTest, RateIsTheMeanOfTheLastTenSamples) {
  Create(-1);
  clock_.sinceOrigin = Ms(1000);
  display_->SetPosition(std::int64_t{100} << 20);
  console_.Take();
  for (std::int64_t second = 2; second <= 11; ++second) {
    clock_.sinceOrigin = Ms(1000 * second);
    display_->SetPosition((std::int64_t{100} << 20) + 1024 * (second - 1));
    SCOPED_TRACE(second);
    // The first sample leaves the window with the eleventh.
    Log writes = console_.Take();
    ASSERT_EQ(writes.size(), 4u);
    EXPECT_NE(writes[2].find(second < 11 ? " MB/s) " : "(100 MB, 1.000 kB/s) "),
              std::string::npos)
        << writes[2];
  }
}

TEST_F(ProgressDisplayTest, RateOfExactly1024KilobytesPerSecond) {
  Create(std::int64_t{10} * 1048576);
  Run({
      {Ms(1000), 1048576, true,
       Redraw(Clear(0), Line("unpackage progress  10% " + Bar(1, 18) +
                             " (1.0/10 MB, 1024.000 kB/s) [1s:9s]"))},
      // One byte more per second and the rate is above 1024 kB/s.
      {Ms(2000), 2097153, true,
       Redraw(Clear(79), Line("unpackage progress  20% " + Bar(4, 21) +
                              " (2.0/10 MB, 1.000 MB/s) [2s:7s]"))},
  });
}

TEST_F(ProgressDisplayTest, StalledInputShowsNoRateAndNoRemainingTime) {
  Create(2000000);
  Run({
      {0, 0, true, {}},
      {Ms(1000), 0, true,
       Redraw(Clear(0), Line("unpackage progress   0% " + Bar(0, 30) +
                             " ( 0B/1.9 MB, ) [1s:0s]"))},
      {Ms(2000), 0, true,
       Redraw(Clear(79), Line("unpackage progress   0% " + Bar(0, 30) +
                              " ( 0B/1.9 MB, ) [2s:0s]"))},
  });
}

TEST_F(ProgressDisplayTest, BarFollowsTheConsoleWidth) {
  struct Case {
    int width;
    std::string bar;
  };
  const Case cases[] = {
      {0, Bar(3, 15)},   // no console: 80 columns
      {80, Bar(3, 15)},  //
      {100, Bar(8, 35)}, {69, Bar(1, 4)}, {66, Bar(0, 1)},
      {65, "||"},  // no cells left: the ends stand side by side
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    console_.width = c.width;
    Create(2000000);
    Run({{Ms(1000), 500000, true,
          Redraw(Clear(0), Line("unpackage progress  25% " + c.bar +
                                " (488 kB/1.9 MB, 488.281 kB/s) [1s:3s]"))}});
  }
}

// A console narrower than the line with an empty bar: the time group goes,
// then the line is cut, so that no line and no clearing text wraps.
TEST_F(ProgressDisplayTest, NarrowConsoleDropsTheTimeGroupThenCuts) {
  const std::string head = "unpackage progress  25% || (488 kB/1.9 MB, 488.281 kB/s)";
  struct Case {
    int width;
    std::string line;
  };
  const Case cases[] = {
      {64, head},  // 56 columns without the time group
      {57, head},
      {56, head.substr(0, 55)},
      {40, head.substr(0, 39)},
      {2, "u"},
      {1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    console_.width = c.width;
    Create(2000000);
    Run({{Ms(1000), 500000, true, Redraw(Clear(0), Line(c.line))},
         {Ms(2000), 1000000, true,
          Redraw(Clear(DisplayWidth(c.line, false)),
                 Line(std::string(FitColumns(
                     "unpackage progress  50% || (977 kB/1.9 MB, 488.281 kB/s)",
                     c.width - 1, false))))}});
  }
}

// The narrow console of a real session, bar mode from start to finish at
// 40 and 60 columns (and 80, where every byte is the formula's): no text
// the display writes is wider than the console less one column, at the
// final line included.
TEST_F(ProgressDisplayTest, EveryTextFitsANarrowConsole) {
  for (int width : {40, 60, 80}) {
    SCOPED_TRACE(width);
    console_.width = width;
    Create(2000000);
    for (std::int64_t second = 1; second <= 4; ++second) {
      clock_.sinceOrigin = Ms(1000 * second);
      if (second < 4) {
        display_->SetPosition(500000 * second);
      } else {
        display_->Finish();
      }
    }
    bool drewBar = false;
    for (const std::string& text : console_.Take()) {
      if (text == kFlush || text == "\n") continue;
      EXPECT_LE(DisplayWidth(text, false), width - 1) << text;
      drewBar = drewBar || text.find("unpackage progress") != std::string::npos;
    }
    EXPECT_TRUE(drewBar);
  }
}

// A console made narrower between redraws (a terminal window resized): from
// then on no clearing text and no spinner line is wider than the console
// minus one column, so that none wraps onto a row of its own; bar lines fit
// by their cells. Where the width stays, the clearing stays as wide as the
// widest line (the tests above).
TEST_F(ProgressDisplayTest, ConsoleMadeNarrowerBetweenRedraws) {
  struct Case {
    const char* name;
    std::int64_t total;
    std::vector<int> widths;  // at the redraws at 1 s, 2 s, ...; then finish
  };
  const Case cases[] = {
      {"bar", 2000000, {100, 100, 70, 67, 67}},
      {"spinner", -1, {100, 60, 40, 20, 2, 1}},
      {"spinner, grown and shrunk again", -1, {30, 100, 100, 50}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    console_.width = c.widths.front();
    Create(c.total);
    std::int64_t second = 0;
    for (int width : c.widths) {
      ++second;
      SCOPED_TRACE(testing::Message() << second << " s at width " << width);
      console_.width = width;
      clock_.sinceOrigin = Ms(1000 * second);
      if (second < static_cast<std::int64_t>(c.widths.size())) {
        display_->SetPosition(100000 * second);
      } else {
        display_->Finish();
      }
      Log writes = console_.Take();
      ASSERT_FALSE(writes.empty());
      for (const std::string& text : writes) {
        if (text == kFlush || text == "\n") continue;
        EXPECT_LE(DisplayWidth(text, false), width - 1) << text;
      }
    }
  }

  // The spinner line cut to 19 columns, and the clearing text as wide.
  console_.width = 100;
  Create(-1);
  Run({{Ms(1000), 3000000, true,
        Redraw(Clear(0), Line(Utf8(0x280B) +
                              " unpackage progress (2.9 MB, 2.861 MB/s) "))}});
  console_.width = 20;
  Run({{Ms(2000), 6000000, true,
        Redraw(Clear(19), Line(Utf8(0x280B) + " unpackage progres"))}});
}

TEST_F(ProgressDisplayTest, FailedLineWriteKeepsWidestLineAndRedrawTime) {
  console_.width = 70;
  Create(2000000);
  Run({{Ms(1000), 500000, true,
        Redraw(Clear(0), Line("unpackage progress  25% " + Bar(1, 5) +
                              " (488 kB/1.9 MB, 488.281 kB/s) [1s:3s]"))}});

  console_.width = 80;
  console_.fails = [](std::string_view text) { return !IsClearing(text); };
  std::string line = "unpackage progress  50% " + Bar(7, 15) +
                     " (977 kB/1.9 MB, 488.281 kB/s) [2s:2s]";
  Run({{Ms(2000), 1000000, false, Redraw(Clear(69), Line(line))}});

  // Had the failed redraw counted, this one would fall inside the interval
  // and clear 79 columns.
  console_.fails = nullptr;
  Run({
      {Ms(2030), 1000000, true, Redraw(Clear(69), Line(line))},
      {Ms(2100), 1000000, true, Redraw(Clear(79), Line(line))},
  });
}

TEST_F(ProgressDisplayTest, FailedClearingEndsTheRedraw) {
  Create(2000000);
  console_.fails = [](std::string_view) { return true; };
  Run({{Ms(1000), 2000000, false, {"\r\r", kFlush}}});

  // The completion was not drawn, so finishing draws it. Its rate, 976.5625
  // kB/s, is a tie and rounds to even.
  console_.fails = nullptr;
  Run({{Ms(2000), kFinish, true,
        Completion(Clear(0), Line("unpackage progress 100% " + Bar(18, 18) +
                                  " (1.9/1.9 MB, 976.562 kB/s)"))}});
}

TEST_F(ProgressDisplayTest, FailedFinalLineStillEndsTheLine) {
  Create(1000);
  console_.fails = [](std::string_view text) { return !IsClearing(text); };
  std::string line =
      "unpackage progress 100% " + Bar(30, 30) + " ( 0B/1000 B, )";
  Run({{Ms(1000), kFinish, false, Completion(Clear(0), Line(line))}});
  console_.fails = nullptr;
  Run({{Ms(2000), 1000, true, {"\r\r", kFlush}}});
}

// The bar's block is two columns wide on the East Asian code pages, one
// elsewhere: BlockIsWide says so, and the display measures its lines by
// it. The formula's line at 1 s holds 3 filled cells of 15 and takes 79
// columns with narrow blocks; with wide ones it would take 82, and the bar
// gives way to 12 cells (3 of them filled) so that the line still takes 79.
TEST_F(ProgressDisplayTest, BlockIsTwoColumnsWideOnEastAsianCodePages) {
  struct Case {
    unsigned codePage;
    bool wide;
  };
  const Case cases[] = {{0, false},    {437, false},  {850, false},
                        {1252, false}, {65001, false}, {931, false},
                        {51931, false}, {932, true},  {936, true},
                        {949, true},   {950, true},   {51932, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codePage);
    EXPECT_EQ(BlockIsWide(c.codePage), c.wide);
    console_.codePage = c.codePage;
    clock_.sinceOrigin = 0;
    Create(2000000);
    clock_.sinceOrigin = Ms(1000);
    display_->SetPosition(500000);
    console_.Take();
    clock_.sinceOrigin = Ms(2000);
    display_->SetPosition(1000000);
    EXPECT_EQ(console_.Take().front(), Clear(79));
  }
}

TEST(ProgressFormatTest, HumanizesByteCounts) {
  struct Case {
    double bytes;
    std::string number;
    std::string unit;
  };
  const Case cases[] = {
      {0, " 0", "B"},
      {9, " 9", "B"},
      {10, "10", " B"},
      {1023, "1023", " B"},
      {1024, "1.0", " kB"},
      {10239, "10", " kB"},
      {500000, "488", " kB"},
      {1048575, "1024", " kB"},
      {1048576, "1.0", " MB"},
      {2000000, "1.9", " MB"},
      {1500000, "1.4", " MB"},
      {1073741824, "1.0", " GB"},
      {1099511627776.0 * 1.5, "1.5", " TB"},
      {std::ldexp(1.0, 50), "1.0", " PB"},
      {std::ldexp(1.0, 62), "4.0", " EB"},
      {std::ldexp(1.0, 70), "1024", " EB"},  // no unit above EB
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    HumanCount count = HumanizeBytes(c.bytes);
    EXPECT_EQ(count.number, c.number);
    EXPECT_EQ(count.unit, c.unit);
  }
}

TEST(ProgressFormatTest, RateTexts) {
  struct Case {
    double bytesPerSecond;
    std::string text;
  };
  const Case cases[] = {
      {0, ""},
      {-100, ""},
      {std::numeric_limits<double>::quiet_NaN(), ""},
      {1, "0.001 kB/s"},
      {500000, "488.281 kB/s"},
      {1048576, "1024.000 kB/s"},
      {1048577, "1.000 MB/s"},
      {3000000, "2.861 MB/s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytesPerSecond);
    EXPECT_EQ(RateText(c.bytesPerSecond), c.text);
  }
}

TEST(ProgressFormatTest, DurationTexts) {
  struct Case {
    std::int64_t seconds;
    std::string text;
  };
  const Case cases[] = {
      {0, "0s"},
      {1, "1s"},
      {45, "45s"},
      {59, "59s"},
      {60, "1m0s"},
      {65, "1m5s"},
      {3599, "59m59s"},
      {3600, "1h0m0s"},
      {3725, "1h2m5s"},
      {86400, "24h0m0s"},
      {kMaxRemainingSeconds, "2562047h47m16s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(DurationText(c.seconds), c.text);
  }
}

TEST(ProgressFormatTest, RemainingSeconds) {
  struct Case {
    std::int64_t bytesLeft;
    double rate;
    std::int64_t seconds;
  };
  const Case cases[] = {
      {1500000, 500000, 3},
      {10, 3, 3},  // truncated
      {0, 500000, 0},
      {100, 0, 0},
      {100, -5, 0},
      {100, std::numeric_limits<double>::quiet_NaN(), 0},
      {100, std::numeric_limits<double>::infinity(), 0},
      // Beyond what 64-bit nanoseconds hold, reciprocal infinite included.
      {INT64_MAX, 1e-9, kMaxRemainingSeconds},
      {100, std::numeric_limits<double>::denorm_min(), kMaxRemainingSeconds},
      {kMaxRemainingSeconds - 1, 1, kMaxRemainingSeconds - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bytesLeft << " at " << c.rate);
    EXPECT_EQ(RemainingSeconds(c.bytesLeft, c.rate), c.seconds);
  }
}

TEST(ProgressFormatTest, SpinnerFramesAdvanceEvery100Milliseconds) {
  const char32_t frames[] = {0x280B, 0x2819, 0x2839, 0x2838, 0x283C,
                             0x2834, 0x2826, 0x2827, 0x2807, 0x280F};
  for (std::int64_t step = 0; step < 25; ++step) {
    SCOPED_TRACE(step);
    std::string expected = Utf8(frames[step % 10]);
    EXPECT_EQ(SpinnerFrame(Ms(100 * step)), expected);
    EXPECT_EQ(SpinnerFrame(Ms(100 * step + 99) + 999999), expected);
  }
}

TEST(ProgressFormatTest, FitColumns) {
  struct Case {
    std::string text;
    int columns;
    bool wideBlock;
    std::string fitted;
  };
  const Case cases[] = {
      {"abc", 5, false, "abc"},
      {"abc", 3, false, "abc"},
      {"abc", 2, false, "ab"},
      {"abc", 0, false, ""},
      {"abc", -1, false, ""},
      // A carriage return takes no column; no character is cut in two.
      {"\r" + Utf8(0x280B) + " a", 1, false, "\r" + Utf8(0x280B)},
      {"\r" + Utf8(0x280B) + " a", 0, false, "\r"},
      {Bar(2, 3), 3, false, Bar(2, 3).substr(0, 1 + 2 * 3)},
      {Bar(2, 3), 4, true, Bar(2, 3).substr(0, 1 + 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " in " + std::to_string(c.columns));
    EXPECT_EQ(FitColumns(c.text, c.columns, c.wideBlock), c.fitted);
  }
}

TEST(ProgressFormatTest, DisplayWidths) {
  struct Case {
    std::string text;
    bool wideBlock;
    int width;
  };
  const Case cases[] = {
      {"", false, 0},
      {"\r\r", false, 0},
      {"\r   \r", false, 3},
      {"unpackage progress", false, 18},
      {Utf8(0x280B) + " a", false, 3},
      {Utf8(0x280B) + " a", true, 3},
      {Bar(3, 5), false, 7},
      {Bar(3, 5), true, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(DisplayWidth(c.text, c.wideBlock), c.width);
  }
}

}  // namespace
}  // namespace tarnwick
