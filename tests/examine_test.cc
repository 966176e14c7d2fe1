// The check's notes on what a restore needs of the machine, with the
// machine's figures made small: a payload larger than the memory the
// reader may take, more files open at once than allowed, a file larger
// than the common file systems hold. Each is a note, never a problem.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tarnwick/check/examine.h"
#include "tests/memory_source.h"
#include "xbgen/encode.h"

namespace tarnwick {
namespace {

using check::Kind;
using xbgen::AppendEndChunk;
using xbgen::AppendPayloadChunk;

// What a check found, in the order it was told, and the order of all it
// told: "finding <text>" and "file <path>".
struct Found : check::ReportWriter {
  std::vector<check::Problem> problems;
  std::vector<std::string> told;
  void Finding(const check::Report&, const check::Problem& p) override {
    problems.push_back(p);
    told.push_back("finding " + p.text);
  }
  void FileDone(const check::Report& report, const check::FileRecord& f) override {
    told.push_back("file " + std::string(report.Path(f)));
  }
};

Found examine(const std::string& bytes, const check::Machine& machine,
              check::Report* report = nullptr) {
  testing::MemorySource source(bytes);
  ChunkScanner scanner(source);
  Found found;
  check::Report r = check::Examine(scanner, check::kHere, machine, found);
  if (report != nullptr) *report = std::move(r);
  return found;
}

TEST(Examine, NotesWhatTheRestoreNeedsOfTheMachine) {
  std::string bytes;
  AppendPayloadChunk(bytes, "a", 0, std::string(3000, 'x'));  // 0
  AppendPayloadChunk(bytes, "b", 0, "y");                      // 3035
  AppendPayloadChunk(bytes, "c", 0, "z");                      // 3071
  AppendEndChunk(bytes, "a");
  AppendEndChunk(bytes, "b");
  AppendEndChunk(bytes, "c");
  check::Machine machine;
  machine.payloadMemory = 2999;
  machine.openFiles = 2;
  machine.largestFile = 2999;
  check::Report counts;
  Found report = examine(bytes, machine, &counts);
  ASSERT_EQ(report.problems.size(), 3u);
  EXPECT_EQ(counts.problems, 0u);
  EXPECT_EQ(counts.notes, 3u);
  EXPECT_EQ(report.problems[0].kind, Kind::kLargeFile);
  EXPECT_EQ(report.problems[0].text,
            "a file of 2.9 KiB: the restore needs a file system that holds files that large");
  EXPECT_EQ(report.problems[1].kind, Kind::kMemory);
  EXPECT_EQ(report.problems[1].position, 0);
  EXPECT_EQ(report.problems[1].path, "a");
  EXPECT_EQ(report.problems[1].text,
            "a payload of 2.9 KiB: the restore needs that much free memory");
  EXPECT_EQ(report.problems[2].kind, Kind::kDescriptors);
  EXPECT_EQ(report.problems[2].position, 3071);
  EXPECT_EQ(report.problems[2].text,
            "3 files open at once: the restore needs as many file descriptors; "
            "this machine allows 2");

  // At the figures themselves, nothing is noted.
  machine.payloadMemory = 3000;
  machine.openFiles = 3;
  machine.largestFile = 3000;
  EXPECT_TRUE(examine(bytes, machine).problems.empty());
}

// The report is told as the stream goes: a file once its end chunk has
// come, before anything later in the stream; the files without one, and
// what the end tells of them, at the end.
TEST(Examine, TellsEachFileAtItsEndChunk) {
  std::string bytes;
  AppendPayloadChunk(bytes, "a", 0, "x");
  AppendEndChunk(bytes, "a");
  xbgen::AppendRawPayloadChunk(bytes, "b", 1, 0, 7, "y");
  AppendPayloadChunk(bytes, "c", 2, "z");
  AppendEndChunk(bytes, "b");
  Found found = examine(bytes, check::Machine());
  EXPECT_EQ(found.told, (std::vector<std::string>{
                            "file a",
                            "finding chunk checksum did not match",
                            "file b",
                            "finding no payload covers bytes 0 to 1",
                            "finding no end chunk",
                            "file c",
                        }));
}

// A spelling is judged at its first sight and told once, however often
// its chunks come back between other files' chunks: a path refused, a
// second spelling of a file, a name that is another file's on Windows
// only, and the first spelling itself.
TEST(Examine, TellsEachSpellingOnceHoweverOftenItComesBack) {
  const std::vector<std::string> rounds = {"a", "../x", "./a", "A"};
  std::string bytes;
  for (std::uint64_t round = 0; round < 3; ++round) {
    for (const std::string& path : rounds) {
      // "a" and "./a" take turns in one file.
      std::uint64_t offset = path == "a" ? 2 * round : path == "./a" ? 2 * round + 1 : round;
      AppendPayloadChunk(bytes, path, offset, "x");
    }
  }
  for (const std::string& path : rounds) AppendEndChunk(bytes, path);
  check::Report counts;
  Found found = examine(bytes, check::Machine(), &counts);
  std::vector<std::string> told;
  for (const check::Problem& p : found.problems) {
    told.push_back(p.path + ": " + p.text);
  }
  EXPECT_EQ(told, (std::vector<std::string>{
                      "../x: refused: leads outside the target directory",
                      "./a: another spelling of a",
                      "A: names the same file as a",
                  }));
  EXPECT_EQ(counts.files.size(), 3u);
}

}  // namespace
}  // namespace tarnwick
