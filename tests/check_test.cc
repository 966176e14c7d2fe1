// Runs the built tarnwick-check binary: a table of defective archives with
// the exact report and exit status, and the agreement with the unpacker
// (an archive has no problem that stops a restore exactly when tarnwick
// unpacks it into an empty directory with status 0) over generated,
// mutated and fuzz-seed archives.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <random>
#include <regex>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include "run_binary.h"
#include "temp_dir.h"
#include "tests/display_text.h"
#include "xbgen/encode.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using testing::RunBinary;
using testing::RunResult;
using testing::TempDir;
using testing::WriteFile;
using xbgen::AppendEndChunk;
using xbgen::AppendPayloadChunk;
using xbgen::AppendRawPayloadChunk;

std::string checkBinary() { return testing::Companion("tarnwick-check"); }

const std::string kBoth = " (stops a restore on Linux and Windows)";
const std::string kWindows = " (stops a restore on Windows)";
const std::string kLinux = " (stops a restore on Linux)";
// The summary's counts of what stops a restore here, for one problem.
#ifdef _WIN32
const std::string kOneHere = "1 problem; stopping a restore: 1 on Windows";
#else
const std::string kOneHere = "1 problem; stopping a restore: 1 on Linux";
#endif

struct Defect {
  const char* name;
  std::string bytes;
  std::string report;  // standard output, exactly
  int status;
  // Options before -file: the systems judged, where the report depends on
  // them (by default the host's).
  std::vector<std::string> options = {};
};

const std::vector<std::string> kAll = {"-platform", "all"};

// The summary line: the counts, then what was found.
std::string summary(const std::string& counts, const std::string& problems) {
  return counts + ": " + problems + "\n";
}

std::vector<Defect> defects() {
  std::string sound;
  AppendPayloadChunk(sound, "a", 0, "abc");
  AppendEndChunk(sound, "a");  // 38 + 15 bytes
  std::vector<Defect> table;
  table.push_back({"sound", sound, summary("1 file, 2 chunks, 53 bytes", "no problems"), 0});

  std::string crc;
  AppendRawPayloadChunk(crc, "a", 3, 0, 0x12345678, "abc");
  AppendEndChunk(crc, "a");
  table.push_back({"bad checksum", crc,
                   "at byte 0: a: chunk checksum did not match" + kBoth + "\n" +
                       summary("1 file, 2 chunks, 53 bytes", kOneHere),
                   1});

  // A cut in each field of a payload chunk: inside the magic, right after
  // it, in the path length, the path, the payload fields and the payload;
  // the error names the chunk's path once the header holds it.
  for (std::size_t cut : {4, 8, 12, 14, 20, 36}) {
    std::string bytes = sound.substr(0, 38) + sound.substr(0, cut);
    table.push_back({"cut", bytes,
                     std::string(cut >= 15 ? "at byte 38: a: " : "at byte 38: ") +
                         "xbstream read error" + kBoth + "\n" +
                         summary("1 file, 1 chunk, 38 bytes", kOneHere),
                     1});
  }

  std::string after;
  AppendPayloadChunk(after, "a", 0, "abc");
  AppendEndChunk(after, "a");
  AppendPayloadChunk(after, "a", 3, "def");
  table.push_back({"payload after the end chunk", after,
                   "at byte 53: a: payload after the end chunk of its file: write a: file already closed" +
                       kBoth + "\n" +
                       summary("1 file, 3 chunks, 91 bytes", kOneHere),
                   1});

  std::string holes;
  AppendPayloadChunk(holes, "a", 2, "cd");
  AppendPayloadChunk(holes, "a", 6, "gh");
  AppendEndChunk(holes, "a");
  // Holes are normal (sparse files): a note, and the restore goes on. The
  // end chunk tells them: what a file's payloads cover is final there.
  table.push_back({"holes", holes,
                   "at byte 74: a: note: no payload covers bytes 0 to 1\n"
                   "at byte 74: a: note: no payload covers bytes 4 to 5\n" +
                       summary("1 file, 3 chunks, 89 bytes", "no problems; 2 notes"),
                   0});

  std::string overlap;
  AppendPayloadChunk(overlap, "a", 0, "abcd");
  AppendPayloadChunk(overlap, "a", 2, "CDEF");
  AppendEndChunk(overlap, "a");
  table.push_back({"overlap", overlap,
                   "at byte 39: a: note: payload overlaps bytes that an earlier payload wrote: 2 to 3\n" +
                       summary("1 file, 3 chunks, 93 bytes", "no problems; 1 note"),
                   0});

  table.push_back({"no end chunk", sound.substr(0, 38),
                   "at byte 0: a: no end chunk" + kBoth + "\n" +
                       summary("1 file, 1 chunk, 38 bytes", kOneHere),
                   1});

  std::string unknown;
  AppendPayloadChunk(unknown, "a", 0, "abc", 0x01, 'p');
  AppendEndChunk(unknown, "a");
  table.push_back({"unknown type, accepted", unknown,
                   "at byte 38: a: note: chunks of unknown type, accepted and written like payloads: 1\n" +
                       summary("1 file, 2 chunks, 53 bytes", "no problems; 1 note"),
                   0});
  std::string refusedType;
  AppendPayloadChunk(refusedType, "a", 0, "abc", 0x00, 'p');
  table.push_back({"unknown type, not accepted", refusedType,
                   "at byte 0: unknown chunk type" + kBoth + "\n" +
                       summary("0 files, 0 chunks, 0 bytes", kOneHere),
                   1});

  std::string refused;
  AppendEndChunk(refused, "../x");   // 0
  AppendEndChunk(refused, "d/CON");  // 18
  AppendEndChunk(refused, "C:x");    // 37
  AppendEndChunk(refused, "");       // 54
  table.push_back({"refused paths", refused,
                   "at byte 0: ../x: refused: leads outside the target directory" + kBoth + "\n"
                   "at byte 18: d/CON: refused: names a device" + kWindows + "\n"
                   "at byte 37: C:x: refused: begins with a volume name" + kWindows + "\n"
                   "at byte 54: (empty path): refused: open .: is a directory" + kBoth + "\n" +
                       summary("4 files, 4 chunks, 68 bytes",
                               "4 problems; stopping a restore: 2 on Linux, 4 on Windows"),
                   1, kAll});
  // The same judged on Linux alone: what stops a restore on Windows only
  // is a note.
  table.push_back({"refused paths, on Linux", refused,
                   "at byte 0: ../x: refused: leads outside the target directory" + kBoth + "\n"
                   "at byte 18: d/CON: note: on Windows: refused: names a device\n"
                   "at byte 37: C:x: note: on Windows: refused: begins with a volume name\n"
                   "at byte 54: (empty path): refused: open .: is a directory" + kBoth + "\n" +
                       summary("4 files, 4 chunks, 68 bytes",
                               "2 problems; stopping a restore: 2 on Linux; 2 notes"),
                   1, {"-platform", "linux"}});

  // What the file systems refuse in paths that the lexical rules take as
  // they are; the last path comes close to two device names.
  const std::string longName(256, 'x');
  std::string longUtf8;  // 256 bytes, 128 UTF-16 units
  for (int i = 0; i < 128; ++i) longUtf8 += "\xC3\xA9";
  std::string deep;  // 4096 bytes
  for (int i = 0; i < 2047; ++i) deep += "d/";
  deep += "ff";
  std::string systems;
  AppendEndChunk(systems, "a<b");                    // 0
  AppendEndChunk(systems, longName);                 // 17
  AppendEndChunk(systems, longUtf8);                 // 287
  AppendEndChunk(systems, deep);                     // 557
  AppendEndChunk(systems, std::string("a\0b", 3));  // 4667
  AppendEndChunk(systems, "lpt1x/com0.y");           // 4684
  // Linux resolves a path below the target in one call, which takes fewer
  // than 4096 bytes.
  table.push_back(
      {"paths the file systems refuse", systems,
       "at byte 0: a<b: refused: holds a character that Windows does not allow in names" +
           kWindows + "\n" +
           "at byte 17: " + longName + ": open " + longName +
           ": has an element longer than 255 bytes" + kLinux + "\n" +
           "at byte 17: " + longName + ": open " + longName +
           ": has an element longer than 255 UTF-16 units" + kWindows + "\n" +
           "at byte 287: " + longUtf8 + ": open " + longUtf8 +
           ": has an element longer than 255 bytes" + kLinux + "\n" +
           "at byte 557: " + deep + ": open " + deep + ": is 4096 bytes or longer" + kLinux +
           "\n" +
           "at byte 4667: a\\x00b: refused: open a\\x00b: invalid argument" + kBoth + "\n" +
           summary("6 files, 6 chunks, 4710 bytes",
                   "6 problems; stopping a restore: 4 on Linux, 3 on Windows"),
       1, kAll});

  // Findings of one chunk from its path and from its payload, and a
  // stream cut inside the payload of a path seen for the first time: the
  // unpacker never decodes that chunk, so the check finds nothing of it
  // but the cut.
  std::string together;
  AppendRawPayloadChunk(together, "d/CON", 3, 0, 0x12345678, "abc");  // 0
  AppendEndChunk(together, "d/CON");                                    // 42
  AppendPayloadChunk(together, "a", 0, "abc");                          // 61
  AppendEndChunk(together, "a");                                        // 99
  std::string cutAlias;
  AppendPayloadChunk(cutAlias, "./a", 3, "def");                        // 114
  together += cutAlias.substr(0, cutAlias.size() - 1);
  table.push_back(
      {"path and payload findings, and a cut", together,
       "at byte 0: d/CON: refused: names a device" + kWindows + "\n" +
           "at byte 0: d/CON: chunk checksum did not match" + kLinux + "\n" +
           "at byte 114: ./a: xbstream read error" + kBoth + "\n" +
           summary("2 files, 4 chunks, 114 bytes",
                   "3 problems; stopping a restore: 2 on Linux, 2 on Windows"),
       1, kAll});

  std::string colliding;
  AppendEndChunk(colliding, "d/f");    // 0
  AppendEndChunk(colliding, "./d/f");  // 17
  AppendEndChunk(colliding, "D/F");    // 36
  AppendEndChunk(colliding, "d");      // 53
  AppendEndChunk(colliding, "g");      // 68
  AppendEndChunk(colliding, "g/h");    // 83
  AppendEndChunk(colliding, "g/i");    // 100: below the file g too
  AppendEndChunk(colliding, "k");      // 117
  AppendEndChunk(colliding, "K");      // 132: in no directory
  // What the unpacker says on each system; on Windows the key of d/f is
  // d\f.
  const std::string onLinux = " (stops a restore on Linux)";
  table.push_back({"colliding paths", colliding,
                   "at byte 17: ./d/f: note: another spelling of d/f\n"
                   "at byte 36: D/F: names the same file as d\\f" + kWindows + "\n"
                   "at byte 53: d: open d: is a directory" + kBoth + "\n"
                   "at byte 83: g/h: mkdir g: Not a directory" + onLinux + "\n"
                   "at byte 83: g/h: mkdir g: The system cannot find the path specified." + kWindows + "\n"
                   "at byte 100: g/i: mkdir g: Not a directory" + onLinux + "\n"
                   "at byte 100: g/i: mkdir g: The system cannot find the path specified." + kWindows + "\n"
                   "at byte 132: K: names the same file as k" + kWindows + "\n" +
                       summary("8 files, 9 chunks, 147 bytes",
                               "7 problems; stopping a restore: 3 on Linux, 5 on Windows; 1 note"),
                   1, kAll});

  // Names that only Windows takes as one file: a restore on Linux goes on
  // (a note), one on Windows stops.
  std::string cased;
  AppendEndChunk(cased, "k");  // 0
  AppendEndChunk(cased, "K");  // 15
  table.push_back({"letter case, judged on Linux", cased,
                   "at byte 15: K: note: on Windows: names the same file as k\n" +
                       summary("2 files, 2 chunks, 30 bytes", "no problems; 1 note"),
                   0, {"-platform", "linux"}});
  table.push_back({"letter case, judged on Windows", cased,
                   "at byte 15: K: names the same file as k" + kWindows + "\n" +
                       summary("2 files, 2 chunks, 30 bytes",
                               "1 problem; stopping a restore: 1 on Windows"),
                   1, {"-platform", "windows"}});
  return table;
}

TEST(Check, ReportsEveryDefectWithItsPosition) {
  TempDir dir;
  for (const Defect& d : defects()) {
    SCOPED_TRACE(d.name);
    std::string path = dir / "archive.xb";
    WriteFile(path, d.bytes);
    std::vector<std::string> args = d.options;
    args.insert(args.end(), {"-file", path});
    RunResult r = RunBinary(checkBinary(), args);
    EXPECT_EQ(r.out, d.report);
    EXPECT_EQ(r.status, d.status);
  }
}

// The display on standard error, as the unpacker draws it: against the
// size of a named file, with a spinner from a pipe; finished whatever the
// check found, and nothing else on standard error.
TEST(Check, DrawsTheProgressDisplayOnStandardError) {
  TempDir dir;
  std::vector<Defect> table = defects();
  for (const Defect& d : {table[0], table[1]}) {
    SCOPED_TRACE(d.name);
    std::string path = dir / "archive.xb";
    WriteFile(path, d.bytes);
    RunResult r = RunBinary(checkBinary(), {"-file", path});
    EXPECT_EQ(r.status, d.status);
    EXPECT_TRUE(testing::IsFinishedBarDisplay(r.err, "check progress", "53/53 B"))
        << r.err;
    r = RunBinary(checkBinary(), {},
                  testing::RunOptions().Input(testing::Stdin::Pipe({d.bytes})));
    EXPECT_EQ(r.status, d.status);
    EXPECT_TRUE(testing::IsFinishedSpinnerDisplay(r.err, "check progress", "53 B"))
        << r.err;
  }
}

// A file's line comes once its record is final: at its end chunk, or at
// the end of the stream after what that tells of it.
TEST(Check, ListsFilesAsTheirRecordsAreFinal) {
  std::string bytes;
  AppendPayloadChunk(bytes, "z/late", 0, "12345");
  AppendPayloadChunk(bytes, "a\xff", 4, "x");
  AppendEndChunk(bytes, "z/late");
  TempDir dir;
  std::string path = dir / "archive.xb";
  WriteFile(path, bytes);
  RunResult r = RunBinary(checkBinary(), {"--list", "--file=" + path});
  EXPECT_EQ(r.out,
            "              5        2 complete   z/late\n"
            "at byte 45: a\\xff: note: no payload covers bytes 0 to 3\n"
            "at byte 45: a\\xff: no end chunk" + kBoth + "\n"
            "              5        1 incomplete a\\xff\n"
            "2 files, 3 chunks, 102 bytes: " + kOneHere + "; 1 note\n");
  EXPECT_EQ(r.status, 1);
}

// Status 2 means that the checker could not do its work, as opposed to 1 for problems found. Help
// goes to standard error with status 0, and a missing archive leaves standard output empty.
TEST(Check, UsageVersionAndTrouble) {
  RunResult r = RunBinary(checkBinary(), {"-h"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find("  -against string\n"), std::string::npos) << r.err;
  r = RunBinary(checkBinary(), {"-version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(std::regex_match(r.out, std::regex("tarnwick-check [0-9]+\\.[0-9]+\\.[0-9]+\n")));
  r = RunBinary(checkBinary(), {"-lists"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "flag provided but not defined: -lists");
  TempDir dir;
  r = RunBinary(checkBinary(), {"-file", dir / "missing.xb"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
#ifndef _WIN32
  // A terminal holds no archive: refused in the unpacker's words, unless
  // -file names the archive.
  testing::RunOptions atTerminal;
  atTerminal.in = testing::Stdin::Terminal();
  r = RunBinary(checkBinary(), {"-list"}, atTerminal);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "no archive: standard input is a terminal; name the archive with -file "
            "ARCHIVE or redirect it to standard input\n");
  std::string sound;
  AppendPayloadChunk(sound, "a", 0, "abc");
  AppendEndChunk(sound, "a");
  WriteFile(dir / "sound.xb", sound);
  r = RunBinary(checkBinary(), {"-file", dir / "sound.xb"}, atTerminal);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, summary("1 file, 2 chunks, 53 bytes", "no problems"));
#endif
}

// Trouble is trouble, not a verdict: a report that does not reach its
// reader, an input that is a directory or that the system will not read,
// a word among the options. Each exits 2 with its message, and says
// nothing of the archive.
TEST(Check, TroubleIsNoVerdict) {
  TempDir dir;
  std::string sound;
  AppendPayloadChunk(sound, "a", 0, "abc");
  AppendEndChunk(sound, "a");
  WriteFile(dir / "sound.xb", sound);
  std::string damaged = sound;
  AppendRawPayloadChunk(damaged, "b", 3, 0, 1, "abc");
  WriteFile(dir / "damaged.xb", damaged);
  const std::string lost = "write report: standard output could not be written\n";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    testing::RunOptions options;
    std::string err;
  };
  std::vector<Case> cases = {
      {"a closed pipe, text", {"-file", dir / "sound.xb"},
       testing::RunOptions().Closed(true, false), lost},
      {"a closed pipe, a damaged archive", {"-file", dir / "damaged.xb"},
       testing::RunOptions().Closed(true, false), lost},
      {"a directory", {"-file", dir.path().string()}, {},
       "open archive: open " + dir.path().string() + ": is a directory\n"},
      {"a word after the options", {"-file", dir / "sound.xb", "-list", "x"}, {},
       "unexpected argument \"x\": tarnwick-check takes no file names and reads "
       "no option after one\n"},
#ifndef _WIN32
      // A shell redirects a directory as readily as a file.
      {"a directory as standard input", {},
       testing::RunOptions().Input(testing::Stdin::File(dir.path().string())),
       "open archive: standard input: is a directory\n"},
      {"a full disk, text", {"-file", dir / "sound.xb"},
       testing::RunOptions().Full(), lost},
      {"a full disk, -list", {"-list", "-file", dir / "damaged.xb"},
       testing::RunOptions().Full(), lost},
      {"a full disk, -json", {"-json", "-file", dir / "sound.xb"},
       testing::RunOptions().Full(), lost},
      {"a full disk, -version", {"-version"}, testing::RunOptions().Full(),
       "standard output could not be written\n"},
      // Opens as a regular file, and every read of its first page fails.
      {"a file the system will not read", {"-file", "/proc/self/mem"}, {},
       "read archive: Input/output error\n"},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult r = RunBinary(checkBinary(), c.args, c.options);
    EXPECT_EQ(r.status, 2);
    std::string err = testing::WithoutDisplay(r.err);
    // An option error goes on with the usage text.
    EXPECT_EQ(err.substr(0, c.err.size()), c.err) << r.err;
    if (c.args.empty() || c.args.back() != "x") {
      EXPECT_EQ(err.size(), c.err.size()) << r.err;
    }
    if (!c.options.closedStdout && !c.options.fullStdout) {
      EXPECT_EQ(r.out, "");
    }
  }
}

#ifndef _WIN32
// Memory that runs out while the archive is read (a name of 150 MiB under
// a limit of 600 MiB of address space, which the worker's copies of it
// exhaust) is trouble, said as such, not a crash.
TEST(Check, OutOfMemoryIsTrouble) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "sanitizers reserve more address space than the limit";
#endif
  TempDir dir;
  // The chunk's header with a name of 150 MiB of zero bytes, left as a
  // hole so that it costs no disk.
  constexpr std::uint32_t kName = std::uint32_t{150} << 20;
  std::string head = "XBSTCK01";
  head += '\0';
  head += 'P';
  for (int i = 0; i < 4; ++i) head += static_cast<char>((kName >> (8 * i)) & 0xFF);
  std::string archive = dir / "named.xb";
  WriteFile(archive, head);
  std::filesystem::resize_file(archive, head.size() + kName + 20);
  constexpr std::uint64_t kAddressSpace = std::uint64_t{600} << 20;
  RunResult r = RunBinary(
      checkBinary(), {"-file", archive},
      testing::RunOptions().Limited(RLIMIT_AS, kAddressSpace, kAddressSpace));
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(testing::WithoutDisplay(r.err), "tarnwick-check: out of memory\n");
  EXPECT_EQ(r.out, "");
}
#endif

// The JSON report read back field by field: an archive with a name that
// is not UTF-8, holes, an overlap and no end chunk, and one with a bad
// checksum and a refused path.
TEST(Check, JsonReportReadsBackFieldByField) {
  TempDir dir;
  std::string first;
  AppendPayloadChunk(first, "d/\xff\xfe", 2, "cd");          // 0, 40 bytes
  AppendPayloadChunk(first, "d/\xff\xfe", 3, "DEF");         // 40, 41 bytes
  AppendPayloadChunk(first, "ok", 0, "x");                    // 81, 37 bytes
  AppendEndChunk(first, "ok");                                // 118, 16 bytes
  std::string path = dir / "first.xb";
  WriteFile(path, first);
  RunResult r = RunBinary(checkBinary(), {"-json", "-file", path});
  EXPECT_EQ(r.status, 1);
  nlohmann::json doc = nlohmann::json::parse(r.out);
  EXPECT_EQ(doc["sound"], false);
  EXPECT_EQ(doc["summary"]["files"], 2);
  EXPECT_EQ(doc["summary"]["chunks"], 4);
  EXPECT_EQ(doc["summary"]["bytes"], 134);
  EXPECT_EQ(doc["summary"]["clean"], true);
#ifdef _WIN32
  EXPECT_EQ(doc["platforms"], nlohmann::json::array({"windows"}));
#else
  EXPECT_EQ(doc["platforms"], nlohmann::json::array({"linux"}));
#endif
  // Holes and overlaps are notes: a problem is what stops a restore.
  EXPECT_EQ(doc["summary"]["problems"], 1);
  EXPECT_EQ(doc["summary"]["notes"], 2);
  EXPECT_EQ(doc["summary"]["stoppingLinux"], 1);
  EXPECT_EQ(doc["summary"]["stoppingWindows"], 1);
  const nlohmann::json& odd = doc["files"][0];
  EXPECT_EQ(odd["path"], "d/\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(odd["pathHex"], "642ffffe");
  EXPECT_EQ(odd["position"], 0);
  EXPECT_EQ(odd["size"], 6);
  EXPECT_EQ(odd["chunks"], 2);
  EXPECT_EQ(odd["unknownChunks"], 0);
  EXPECT_EQ(odd["ended"], false);
  EXPECT_EQ(odd["holeBytes"], 2);
  EXPECT_EQ(odd["overlapBytes"], 1);
  EXPECT_EQ(odd["complete"], false);
  const nlohmann::json& ok = doc["files"][1];
  EXPECT_EQ(ok["path"], "ok");
  EXPECT_FALSE(ok.contains("pathHex"));
  EXPECT_EQ(ok["complete"], true);
  ASSERT_EQ(doc["problems"].size(), 3u);
  // In the order found: the overlap as its payload comes, what the end
  // of the stream tells of the file after.
  const char* kinds[] = {"overlap", "hole", "no-end"};
  for (std::size_t i = 0; i < 3; ++i) {
    const nlohmann::json& p = doc["problems"][i];
    EXPECT_EQ(p["kind"], kinds[i]);
    EXPECT_EQ(p["position"], 40);
    EXPECT_EQ(p["pathHex"], "642ffffe");
    EXPECT_EQ(p["note"], i != 2);
    EXPECT_EQ(p["stopsRestore"]["linux"], i == 2);
    EXPECT_EQ(p["stopsRestore"]["windows"], i == 2);
  }
  EXPECT_EQ(doc["problems"][1]["text"], "no payload covers bytes 0 to 1");
  EXPECT_EQ(doc["problems"][2]["text"], "no end chunk");

  std::string second;
  AppendRawPayloadChunk(second, "a", 1, 0, 7, "x");  // 0, 36 bytes
  AppendEndChunk(second, "a");                       // 36, 15 bytes
  AppendEndChunk(second, "b/nul.txt");               // 51
  path = dir / "second.xb";
  WriteFile(path, second);
  r = RunBinary(checkBinary(), {"--json", "--platform=all", "--file", path});
  EXPECT_EQ(r.status, 1);
  doc = nlohmann::json::parse(r.out);
  EXPECT_EQ(doc["platforms"], nlohmann::json::array({"linux", "windows"}));
  EXPECT_EQ(doc["summary"]["problems"], 2);
  EXPECT_EQ(doc["summary"]["stoppingLinux"], 1);
  EXPECT_EQ(doc["summary"]["stoppingWindows"], 2);
  EXPECT_EQ(doc["problems"][0]["kind"], "checksum");
  EXPECT_EQ(doc["problems"][0]["path"], "a");
  EXPECT_EQ(doc["problems"][0]["text"], "chunk checksum did not match");
  EXPECT_EQ(doc["problems"][1]["kind"], "refused");
  EXPECT_EQ(doc["problems"][1]["position"], 51);
  EXPECT_EQ(doc["problems"][1]["path"], "b/nul.txt");
  EXPECT_EQ(doc["problems"][1]["stopsRestore"]["linux"], false);
  EXPECT_EQ(doc["problems"][1]["stopsRestore"]["windows"], true);
  EXPECT_EQ(doc["files"][1]["ended"], true);
  EXPECT_EQ(doc["files"][1]["size"], 0);
}

// A tree restored by the unpacker, held against its archive: it matches;
// then one byte changed, a file cut short, a file missing, an extra file
// and a link leading out in a file's place, which is not followed.
TEST(Check, AgainstARestoredTree) {
  TempDir dir;
  std::string bytes;
  AppendPayloadChunk(bytes, "d/one", 0, "first payload ");
  AppendPayloadChunk(bytes, "two", 4, "456789");
  AppendPayloadChunk(bytes, "d/one", 14, "second payload");
  AppendPayloadChunk(bytes, "two", 0, "0123");
  AppendEndChunk(bytes, "d/one");
  AppendEndChunk(bytes, "two");
  AppendPayloadChunk(bytes, "three", 0, "333");
  AppendEndChunk(bytes, "three");
  AppendPayloadChunk(bytes, "linked", 0, "inside");
  AppendEndChunk(bytes, "linked");
  std::string archivePath = dir / "archive.xb";
  WriteFile(archivePath, bytes);
  std::string tree = dir / "tree";
  RunResult unpack = RunBinary(testing::BinaryUnderTest("TARNWICK_BIN"),
                               {"-file", archivePath, "-dir", tree});
  ASSERT_EQ(unpack.status, 0) << unpack.err;
  RunResult r = RunBinary(checkBinary(), {"-file", archivePath, "-against", tree});
  EXPECT_EQ(r.out, "tree " + tree + ": 4 match, 0 differ or are missing, 0 extra\n"
                   "4 files, 10 chunks, " + std::to_string(bytes.size()) + " bytes: no problems\n");
  EXPECT_EQ(r.status, 0);

  fs::path root = tree;
  WriteFile(root / "d" / "one", "first payload second pay!oad");
  WriteFile(root / "two", "012345");
  fs::remove(root / "three");
  WriteFile(root / "stray", "?");
  WriteFile(dir / "outside", "inside");
  fs::remove(root / "linked");
  std::error_code linkError;
  fs::create_symlink(dir / "outside", root / "linked", linkError);
  r = RunBinary(checkBinary(), {"-file", archivePath, "-against", tree});
  std::string sep(1, fs::path::preferred_separator);
  std::string expected =
      "tree: d/one: differs from the archive at bytes 24 to 24\n"
      "tree: two: differs from the archive at bytes 6 to 9\n"
      "tree: two: size 6, the archive's 10\n"
      "tree: three: missing\n";
  if (!linkError) {
    expected += "tree: linked: cannot be read: open " + tree + sep +
                "linked: leads outside the target directory\n";
  }
  expected += "tree: stray: extra, the archive does not name it\n"
              "tree " + tree + ": 0 match, 4 differ or are missing, 1 extra\n"
              "4 files, 10 chunks, " + std::to_string(bytes.size()) + " bytes: no problems\n";
  if (linkError) expected.replace(expected.find("tree: stray"), 0, "tree: linked: missing\n");
  EXPECT_EQ(r.out, expected);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(testing::ReadFile(dir / "outside"), "inside");

  r = RunBinary(checkBinary(), {"-file", archivePath, "-against", dir / "none"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");

  // Where payloads overlap, the later one is what the tree must hold.
  std::string overlapping;
  AppendPayloadChunk(overlapping, "f", 0, "0123456789");
  AppendPayloadChunk(overlapping, "f", 4, "ab");
  AppendEndChunk(overlapping, "f");
  WriteFile(archivePath, overlapping);
  std::string second = dir / "second";
  ASSERT_EQ(RunBinary(testing::BinaryUnderTest("TARNWICK_BIN"),
                      {"-file", archivePath, "-dir", second}).status, 0);
  r = RunBinary(checkBinary(), {"-file", archivePath, "-against", second});
  EXPECT_EQ(r.out.substr(r.out.find("tree")),
            "tree " + second + ": 1 match, 0 differ or are missing, 0 extra\n"
            "1 file, 3 chunks, 97 bytes: no problems; 1 note\n");
  WriteFile(fs::path(second) / "f", "0123456789");
  r = RunBinary(checkBinary(), {"-file", archivePath, "-against", second});
  EXPECT_NE(r.out.find("tree: f: differs from the archive at bytes 4 to 5\n"), std::string::npos) << r.out;
}

#ifndef _WIN32
// A tree that the check cannot read wholly as tarnwick wrote it, held
// against its archive through the kernel's resolution below the tree, the
// walk that stands in for it where a sandbox refuses openat2, and as a
// user who may search only what a directory's mode allows: a link that
// leads out leads out whether or not anything lies beyond it (nothing
// beyond it is looked at); a file that is not there, or whose directory
// is not, is missing; a file in a directory that may not be searched
// cannot be read, for that reason.
TEST(Check, AgainstATreeItCannotWhollyReach) {
  TempDir dir;
  std::string bytes;
  for (const char* path : {"d/f", "out", "gone", "e/f", "kept"}) {
    AppendPayloadChunk(bytes, path, 0, "inside");
    AppendEndChunk(bytes, path);
  }
  std::string archivePath = dir / "archive.xb";
  WriteFile(archivePath, bytes);
  std::string tree = dir / "tree";
  ASSERT_EQ(RunBinary(testing::BinaryUnderTest("TARNWICK_BIN"),
                      {"-file", archivePath, "-dir", tree})
                .status,
            0);
  fs::path root = tree;
  WriteFile(dir / "outside", "inside");
  fs::remove(root / "out");
  fs::create_symlink(dir / "outside", root / "out");
  fs::remove(root / "gone");
  fs::create_symlink("../nowhere", root / "gone");
  fs::remove_all(root / "e");

  const std::string counts =
      "5 files, 10 chunks, " + std::to_string(bytes.size()) + " bytes: no problems\n";
  const std::string linksAndMissing =
      "tree: out: cannot be read: open " + tree + "/out: leads outside the target directory\n"
      "tree: gone: cannot be read: open " + tree + "/gone: leads outside the target directory\n"
      "tree: e/f: missing\n";
  struct Case {
    const char* sandbox;  // deny_call's call, or none
    std::string report;
  };
  const Case cases[] = {
      {nullptr, linksAndMissing +
                    "tree " + tree + ": 2 match, 3 differ or are missing, 0 extra\n" + counts},
      {"openat2", linksAndMissing +
                      "tree " + tree + ": 2 match, 3 differ or are missing, 0 extra\n" + counts},
      {"search", "tree: d/f: cannot be read: open " + tree + "/d/f: Permission denied\n" +
                     linksAndMissing +
                     "tree: open " + tree + "/d: Permission denied\n"
                     "tree " + tree + ": 1 match, 5 differ or are missing, 0 extra\n" + counts},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sandbox ? c.sandbox : "none");
    std::vector<std::string> args = {"-file", archivePath, "-against", tree};
    std::string binary = checkBinary();
    if (c.sandbox != nullptr) {
      args.insert(args.begin(), {c.sandbox, binary});
      binary = DENY_CALL_BIN;
    }
    bool unsearchable = c.sandbox != nullptr && std::string(c.sandbox) == "search";
    if (unsearchable) fs::permissions(root / "d", fs::perms::none);
    RunResult r = RunBinary(binary, args);
    if (unsearchable) fs::permissions(root / "d", fs::perms::owner_all);
    EXPECT_EQ(r.out, c.report);
    EXPECT_EQ(r.status, 1) << r.err;
  }
  EXPECT_EQ(testing::ReadFile(dir / "outside"), "inside");
}
#endif

// Whether the checker's report says that the restore here depends on the
// machine (the file system's largest file, free memory, descriptors).
bool dependsOnTheMachine(const std::string& json) {
  nlohmann::json doc = nlohmann::json::parse(json);
  for (const nlohmann::json& p : doc["problems"]) {
    if (p["kind"] == "large-file" || p["kind"] == "memory" ||
        p["kind"] == "descriptors") {
      return true;
    }
  }
  return false;
}

// What the checker says about restoring here: whether no problem stops it.
bool checkerSaysItRestores(const std::string& json) {
  // One problem that stops this system is enough for false, and no problems at all give true.
  // Those that stop only the other system are passed over, since the unpacker runs on this one.
  nlohmann::json doc = nlohmann::json::parse(json);
#ifdef _WIN32
  const char* here = "windows";
#else
  const char* here = "linux";
#endif
  for (const nlohmann::json& p : doc["problems"]) {
    if (p["stopsRestore"][here] == true) return false;
  }
  return true;
}

// Archives made by hand, by the generator and from the fuzz seeds, each
// also cut short, with bytes changed, and with a chunk's bytes repeated.
std::vector<std::string> agreementCases(const TempDir& dir) {
  std::vector<std::string> bases;
  for (const Defect& d : defects()) bases.push_back(d.bytes);
  const std::vector<std::vector<std::string>> generated = {
      {"--files", "4", "--size", "20K", "--payload", "1K"},
      {"--files", "6", "--size", "30K", "--payload", "2K", "--interleave", "3", "--shuffle"},
      {"--files", "3", "--dirs", "2", "--size", "6K", "--payload", "512", "--no-end"},
  };
  for (const auto& options : generated) {
    std::vector<std::string> args = options;
    // The runs share one output file, so it is read back before the next run replaces it.
    args.insert(args.end(), {"-o", dir / "generated.xb"});
    RunResult r = RunBinary(testing::BinaryUnderTest("XBGEN_BIN"), args);
    EXPECT_EQ(r.status, 0) << r.err;
    bases.push_back(testing::ReadFile(dir / "generated.xb"));
  }
#ifdef TARNWICK_MAKE_CORPUS
  RunResult seeds = RunBinary(TARNWICK_MAKE_CORPUS, {dir / "seeds"});
  EXPECT_EQ(seeds.status, 0) << seeds.err;
  for (const auto& seed : fs::directory_iterator(dir.path() / "seeds")) {
    bases.push_back(testing::ReadFile(seed.path()));
  }
#endif
  // The fixed seed repeats the same draws, so a failing case number can be found again as long as
  // the bases and their order stay the same. A new row in defects() shifts the draws for the bases
  // after it.
  std::mt19937 random(25);
  std::vector<std::string> cases;
  for (const std::string& base : bases) {
    cases.push_back(base);
    // There is no byte to change or cut, and size() - 1 would wrap around.
    if (base.empty()) continue;
    auto at = [&] { return std::uniform_int_distribution<std::size_t>(0, base.size() - 1)(random); };
    for (int i = 0; i < 4; ++i) {
      std::string changed = base;
      changed[at()] = static_cast<char>(random());
      cases.push_back(changed);
    }
    cases.push_back(base.substr(0, at()));
    // Finds the first chunk start at or after a random place and the start before it, then writes
    // that earlier chunk twice. For the 53 bytes of sound and from = 10, magic is 38 and previous
    // 0: 38 bytes plus all 53 give payload, payload, end. A magic of 0 has nothing before it, and
    // magic - 1 would wrap around. A place past the last chunk start adds no case.
    std::size_t from = at();
    std::size_t magic = base.find("XBSTCK01", from);
    if (magic != std::string::npos && magic > 0) {
      std::size_t previous = base.rfind("XBSTCK01", magic - 1);
      if (previous != std::string::npos) {
        cases.push_back(base.substr(0, magic) + base.substr(previous));
      }
    }
  }
  return cases;
}

// A sparse file that ends just below 16 TiB, as ext4 with 4 KiB blocks
// holds it: the unpacker writes it, and the check says so, with a note
// that the file system must hold a file that large; one beyond the largest
// position stops a restore on every file system.
TEST(Check, APayloadJustBelow16TiBAgreesWithTheUnpacker) {
  constexpr std::uint64_t kEnd = (std::uint64_t{1} << 44) - 4096;
  std::string bytes;
  AppendPayloadChunk(bytes, "sparse", kEnd - 1, "x");
  AppendEndChunk(bytes, "sparse");
  TempDir dir;
  std::string path = dir / "archive.xb";
  WriteFile(path, bytes);
  RunResult check = RunBinary(checkBinary(), {"-file", path});
  EXPECT_EQ(check.out,
            "at byte 41: sparse: note: no payload covers bytes 0 to " + std::to_string(kEnd - 2) +
                "\n"
                "at byte 41: sparse: note: a file of 16.0 TiB: the restore needs a file system "
                "that holds files that large\n" +
                summary("1 file, 2 chunks, 61 bytes", "no problems; 2 notes"));
  EXPECT_EQ(check.status, 0) << check.out;
#ifndef _WIN32
  RunResult unpack = RunBinary(testing::BinaryUnderTest("TARNWICK_BIN"),
                               {"-file", path, "-dir", dir / "restore"});
  EXPECT_EQ(unpack.status, 0) << unpack.err;
  EXPECT_EQ(fs::file_size(dir.path() / "restore" / "sparse"), kEnd);
#endif
  std::string beyond;
  AppendPayloadChunk(beyond, "far", std::uint64_t{1} << 63, "x");
  AppendEndChunk(beyond, "far");
  WriteFile(path, beyond);
  check = RunBinary(checkBinary(), {"-file", path});
  EXPECT_EQ(check.status, 1) << check.out;
  RunResult unpack2 = RunBinary(testing::BinaryUnderTest("TARNWICK_BIN"),
                                {"-file", path, "-dir", dir / "beyond"});
  EXPECT_NE(unpack2.status, 0);
}

#ifndef _WIN32
// Memory that grows with the table of files only, text or JSON: 100,000
// files within 40 MiB, one path 20,000 levels deep and one file of a
// million one-byte payloads with holes between them within 32 MiB each.
// Each budget is held under an address-space limit of the budget and
// 24 MiB more: what the process maps beside its heap (the worker's stack,
// the libraries).
TEST(Check, HoldsItsMemoryBudgets) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "sanitizers reserve more address space than the limit";
#endif
  TempDir dir;
  constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
  constexpr std::uint64_t kMapped = 24 * kMiB;
  RunResult made = RunBinary(testing::BinaryUnderTest("XBGEN_BIN"),
                             {"--files", "100000", "--size", "10M", "-o", dir / "files.xb"});
  ASSERT_EQ(made.status, 0) << made.err;
  std::string deep;
  for (int i = 0; i < 20000; ++i) deep += "d/";
  deep += "f";
  std::string bytes;
  AppendPayloadChunk(bytes, deep, 0, "x");
  AppendEndChunk(bytes, deep);
  WriteFile(dir / "deep.xb", bytes);
  bytes.clear();
  for (std::uint64_t i = 0; i < 1000000; ++i) AppendPayloadChunk(bytes, "h", 2 * i, "x");
  AppendEndChunk(bytes, "h");
  WriteFile(dir / "holes.xb", bytes);
  bytes = std::string();
  const struct {
    const char* archive;
    std::uint64_t budget;
    const char* summary;
    int status;  // the path 40,001 bytes long is too long for Linux
  } runs[] = {
      {"files.xb", 40 * kMiB, "100000 files, 200000 chunks, ", 0},
      {"deep.xb", 32 * kMiB, "1 file, 2 chunks, ", 1},
      {"holes.xb", 32 * kMiB, "1 file, 1000001 chunks, ", 0},
  };
  for (const auto& run : runs) {
    for (const char* format : {"-list", "-json"}) {
      SCOPED_TRACE(std::string(run.archive) + " " + format);
      RunResult r = RunBinary(
          checkBinary(), {format, "-file", dir / run.archive},
          testing::RunOptions().Limited(RLIMIT_AS, run.budget + kMapped,
                                        run.budget + kMapped));
      EXPECT_EQ(r.status, run.status) << r.err.substr(0, 400);
      if (std::string(format) == "-list") {
        EXPECT_NE(r.out.find(run.summary), std::string::npos) << r.out.substr(0, 400);
      } else {
        EXPECT_EQ(nlohmann::json::parse(r.out)["sound"], run.status == 0);
      }
    }
  }
}
#endif

#ifndef _WIN32
// The longest path below the target that Linux resolves in one call:
// 4095 bytes restore, 4096 do not, and the check says so.
TEST(Check, AgreesWithTheUnpackerAtTheLongestPath) {
  TempDir dir;
  for (std::size_t length : {4095, 4096}) {
    SCOPED_TRACE(length);
    std::string path;
    while (path.size() + 2 < length) path += "d/";
    path.append(length - path.size(), 'f');
    std::string bytes;
    AppendEndChunk(bytes, path);
    WriteFile(dir / "archive.xb", bytes);
    RunResult check = RunBinary(checkBinary(), {"-file", dir / "archive.xb"});
    RunResult unpack = RunBinary(testing::BinaryUnderTest("TARNWICK_BIN"),
                                 {"-file", dir / "archive.xb", "-dir",
                                  dir / ("restore" + std::to_string(length))});
    EXPECT_EQ(unpack.status == 0, length < 4096) << unpack.err;
    EXPECT_EQ(check.status, length < 4096 ? 0 : 1) << check.out;
  }
}
#endif

TEST(Check, AgreesWithTheUnpacker) {
  TempDir dir;
  std::vector<std::string> cases = agreementCases(dir);
#ifdef _WIN32
  // Each run under wine starts a process of its own: a sample.
  constexpr std::size_t kStep = 7;
#else
  constexpr std::size_t kStep = 1;
#endif
  for (std::size_t i = 0; i < cases.size(); i += kStep) {
    SCOPED_TRACE("case " + std::to_string(i));
    std::string path = dir / ("case" + std::to_string(i) + ".xb");
    WriteFile(path, cases[i]);
    RunResult check = RunBinary(checkBinary(), {"-json", "-file", path});
    std::string target = dir / ("target" + std::to_string(i));
    RunResult unpack = RunBinary(testing::BinaryUnderTest("TARNWICK_BIN"),
                                 {"-file", path, "-dir", target});
    if (!dependsOnTheMachine(check.out)) {
      EXPECT_EQ(checkerSaysItRestores(check.out), unpack.status == 0)
          << check.out << unpack.err;
      EXPECT_EQ(check.status, unpack.status == 0 ? 0 : 1) << check.out;
    }
    fs::remove_all(target);
    fs::remove(path);
  }
}

}  // namespace
}  // namespace tarnwick
