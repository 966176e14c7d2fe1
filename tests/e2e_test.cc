// Runs the built tarnwick binary and compares its standard output,
// standard error, exit status and the tree it wrote, byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <thread>

#include "tarnwick/pathrules/hostpath.h"
#include "tarnwick/platform/platform.h"
#include "tests/display_text.h"
#include "tests/run_binary.h"
#include "tests/temp_dir.h"
#include "xbgen/encode.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::RunBinary;
using testing::RunOptions;
using testing::RunResult;
using testing::Stdin;
using testing::WithoutDisplay;
using testing::WriteFile;

#ifdef _WIN32
constexpr int kFailureStatus = -1;
#else
constexpr int kFailureStatus = 255;
#endif

const std::string kUsage =
    "  -dir string\n"
    "    \tInput target dir path, default is current dir .  (default \".\")\n"
    "  -file string\n"
    "    \tInput xb file, default is stdin\n";

// `size` bytes that differ from their neighbours, so that a piece written
// in the wrong place shows.
std::string patterned(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<char>((i * 7919) >> 3);
  }
  return bytes;
}

// A small tree in an archive of exactly 2,000,000 bytes: "a/b/c" holds
// "hello world" (two payloads, out of order), "big" the rest, "empty" is
// made by its end chunk alone.
std::string twoMillionByteArchive(std::string& big) {
  std::string archive;
  xbgen::AppendPayloadChunk(archive, "a/b/c", 6, "world");
  xbgen::AppendPayloadChunk(archive, "a/b/c", 0, "hello ");
  xbgen::AppendEndChunk(archive, "a/b/c");
  xbgen::AppendEndChunk(archive, "empty");
  // The payload chunk of "big" and its end chunk take 34 and 14 bytes
  // besides the path and the payload.
  big = patterned(2000000 - archive.size() - 34 - 3 - 14 - 3);
  xbgen::AppendPayloadChunk(archive, "big", 0, big);
  xbgen::AppendEndChunk(archive, "big");
  return archive;
}

// The display of an input whose size is 0, complete at once.
const std::string kSizeZeroDisplay =
    "\r\r\r   0% |" + std::string(52, ' ') + "| ( 0/ 0B, ) [0s:0s]\n";

class EndToEnd : public testing::ProgramTest {
 protected:
  void expectTree(const std::string& out, const std::string& big) {
    EXPECT_EQ(ReadFile(fs::path(out) / "a" / "b" / "c"), "hello world");
    EXPECT_EQ(ReadFile(fs::path(out) / "big"), big);
    EXPECT_TRUE(fs::exists(fs::path(out) / "empty"));
    EXPECT_EQ(fs::file_size(fs::path(out) / "empty"), 0u);
  }
};

// The monitor's last feeding may be up to a second old, or may be its only
// one, at 0: the final line still shows the whole archive.
void expectQuickDisplay(const std::string& err) {
  EXPECT_TRUE(testing::IsFinishedBarDisplay(err, "unpackage progress",
                                            "1\\.9/1\\.9 MB"))
      << err;
}

void expectSpinnerDisplay(const std::string& err, const std::string& count) {
  EXPECT_TRUE(testing::IsFinishedSpinnerDisplay(err, "unpackage progress", count))
      << err;
}

TEST_F(EndToEnd, UnpacksFromAFile) {
  std::string big;
  std::string archive = dir_ / "backup.xb";
  WriteFile(archive, twoMillionByteArchive(big));
  std::string out = dir_ / "restore";
  RunResult r = run({"-file", archive, "--dir=" + out});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "xbfile:  " + archive + "\ndir:  " + out +
                       "\nfile size is  2000000\nxb unpackage end  2000000\n");
  expectQuickDisplay(r.err);
  expectTree(out, big);
}

TEST_F(EndToEnd, UnpacksFromAPipe) {
  std::string big;
  std::string archive = dir_ / "backup.xb";
  WriteFile(archive, twoMillionByteArchive(big));
  std::string out = dir_ / "restore";
  RunResult r = run({"-dir", out}, RunOptions().Input(Stdin::Pipe({ReadFile(archive)})));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "xbfile:  \ndir:  " + out + "\nxb unpackage end  2000000\n");
  expectSpinnerDisplay(r.err, "1\\.9 MB");
  expectTree(out, big);
}

// The run ends as soon as the extraction does, not when the monitor next
// wakes by itself a second later. The archive's last bytes come once the
// run is under way (its target made), when the monitor is asleep; from
// there the run takes milliseconds. The bound is generous for a loaded
// machine and for wine's end of a process, and still short of the second
// that a missed wake-up costs.
TEST_F(EndToEnd, TheRunEndsWhenTheExtractionEnds) {
  std::string archive;
  xbgen::AppendPayloadChunk(archive, "f", 0, "one chunk");
  xbgen::AppendEndChunk(archive, "f");
  std::string out = dir_ / "restore";
  std::chrono::steady_clock::time_point lastBytes;
  RunResult r = run(
      {"-dir", out},
      RunOptions().Input(Stdin::Steps(
          {archive.substr(0, 10), archive.substr(10)}, [&](std::size_t) {
            for (int i = 0; i < 1000 && !fs::exists(out); ++i) {
              std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            lastBytes = std::chrono::steady_clock::now();
          })));
  auto took = std::chrono::steady_clock::now() - lastBytes;
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(fs::path(out) / "f"), "one chunk");
  EXPECT_LT(took, std::chrono::milliseconds(750))
      << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
      << " ms";
}

// A payload a little over 16 MiB through a pipe: the buffer grows past its
// first reservation and the file is written whole.
TEST_F(EndToEnd, PayloadOver16MiBFromAPipe) {
  std::string big = patterned((std::size_t{16} << 20) + 1000);
  std::string archive;
  xbgen::AppendPayloadChunk(archive, "big", 0, big);
  xbgen::AppendEndChunk(archive, "big");
  std::string out = dir_ / "restore";
  RunResult r = run({"-dir", out}, RunOptions().Input(Stdin::Pipe({archive})));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "xbfile:  \ndir:  " + out + "\nxb unpackage end  " +
                       std::to_string(archive.size()) + "\n");
  expectSpinnerDisplay(r.err, "16 MB");
  EXPECT_TRUE(ReadFile(fs::path(out) / "big") == big);
}

#ifndef _WIN32
// -file naming something of no size, a pipe as /dev/stdin: the size shown
// is 0, the display counts as it does for standard input, and the input is
// read to its end, payloads larger than a read block included.
TEST_F(EndToEnd, FileOfNoSizeIsReadToItsEnd) {
  std::string big;
  std::string archive = twoMillionByteArchive(big);
  std::string out = dir_ / "restore";
  RunResult r = run({"-file", "/dev/stdin", "-dir", out},
                    RunOptions().Input(Stdin::Pipe({archive})));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "xbfile:  /dev/stdin\ndir:  " + out +
                       "\nfile size is  0\nxb unpackage end  2000000\n");
  expectSpinnerDisplay(r.err, "1\\.9 MB");
  expectTree(out, big);
}
#endif

#ifndef _WIN32
// A producer that stalls: the spinner is redrawn about once a second while
// the input trickles in, each line over the last, then the final line.
TEST_F(EndToEnd, SlowPipeShowsTheSpinnerOncePerSecond) {
  std::string big;
  std::string archive = dir_ / "backup.xb";
  WriteFile(archive, twoMillionByteArchive(big));
  std::string out = dir_ / "restore";
  std::string bytes = ReadFile(archive);
  RunResult r = run({"-dir", out}, RunOptions().Input(Stdin::Pipe(
                        {bytes.substr(0, 1000), bytes.substr(1000)},
                        std::chrono::milliseconds(3500))));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "xbfile:  \ndir:  " + out + "\nxb unpackage end  2000000\n");
  std::regex line("\r\xE2\xA0[\x80-\xBF] unpackage progress \\(([^)]*)\\) ");
  int lines = 0;
  for (auto it = std::sregex_iterator(r.err.begin(), r.err.end(), line);
       it != std::sregex_iterator(); ++it) {
    ++lines;
  }
  // Fed at about 0, 1, 2, 3 and 4 seconds: drawn at every feeding but the
  // first, then the final line.
  EXPECT_GE(lines, 3) << r.err;
  EXPECT_LE(lines, 6) << r.err;
  EXPECT_EQ(r.err.find("\r\r\r"), 0u) << "the first clearing text is empty";
  EXPECT_EQ(r.err.substr(r.err.size() - 1), "\n");
  expectTree(out, big);
}

// A named pipe given with -file (a FIFO, or the pipe behind /dev/stdin, as
// `-file <(zstd -dc backup.xb.zst)` gives), fed slowly: its size is shown
// as the system reports it, and the display counts as for standard input,
// with growing counts, never against a total of 0.
TEST_F(EndToEnd, NamedPipeShowsALiveCount) {
  std::string big;
  std::string bytes = twoMillionByteArchive(big);
  std::vector<std::string> pieces = {bytes.substr(0, 1000),
                                     bytes.substr(1000, 999000),
                                     bytes.substr(1000000)};
  std::string fifo = dir_ / "backup.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    const char* name;
    std::string file;
  };
  const Case cases[] = {{"a FIFO", fifo}, {"/dev/stdin", "/dev/stdin"}};
  int serial = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out = dir_ / ("restore" + std::to_string(serial++));
    RunOptions options;
    std::thread writer;
    if (c.file == fifo) {
      // The FIFO opens once both ends are there; the writer waits for the
      // program.
      writer = std::thread([&] {
        std::ofstream to(fifo, std::ios::binary);
        for (std::size_t i = 0; i < pieces.size(); ++i) {
          if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1200));
          to << pieces[i] << std::flush;
        }
      });
    } else {
      options = options.Input(Stdin::Pipe(pieces, std::chrono::milliseconds(1200)));
    }
    RunResult r = run({"-file", c.file, "-dir", out}, options);
    if (writer.joinable()) writer.join();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "xbfile:  " + c.file + "\ndir:  " + out +
                         "\nfile size is  0\nxb unpackage end  2000000\n");
    EXPECT_EQ(r.err.find('%'), std::string::npos) << r.err;
    std::regex line("\r\xE2\xA0[\x80-\xBF] unpackage progress \\(([^,)]*),");
    std::vector<std::string> counts;
    for (auto it = std::sregex_iterator(r.err.begin(), r.err.end(), line);
         it != std::sregex_iterator(); ++it) {
      if (counts.empty() || counts.back() != (*it)[1]) counts.push_back((*it)[1]);
    }
    // Fed at about 0, 1, 2 and 3 seconds, the count moving from 1000
    // bytes to the whole archive.
    ASSERT_GE(counts.size(), 2u) << r.err;
    EXPECT_EQ(counts.back(), "1.9 MB") << r.err;
    expectTree(out, big);
  }
}

// The display on a terminal of 40, 60 and 80 columns, in bar mode: every
// text it draws, clearing texts included, is narrower than the terminal;
// at 80 columns the bar is drawn as the formula makes it.
TEST_F(EndToEnd, TheDisplayFitsANarrowTerminal) {
  std::string big;
  std::string archive = dir_ / "backup.xb";
  WriteFile(archive, twoMillionByteArchive(big));
  for (int columns : {40, 60, 80}) {
    SCOPED_TRACE(columns);
    std::string out = dir_ / ("restore" + std::to_string(columns));
    RunResult r = run({"-file", archive, "-dir", out},
                      RunOptions().StderrTerminal(columns));
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_NE(r.err.find("unpackage progress 100% "), std::string::npos) << r.err;
    std::size_t at = 0;
    while (at < r.err.size()) {
      std::size_t end = r.err.find_first_of("\r\n", at + 1);
      if (end == std::string::npos) end = r.err.size();
      std::string text = r.err.substr(at, end - at);
      // Columns as the terminal counts them: one per character.
      int width = 0;
      for (unsigned char c : text) width += c != '\r' && c != '\n' && (c & 0xC0) != 0x80;
      EXPECT_LE(width, columns - 1) << text;
      at = end;
    }
    if (columns == 80) expectQuickDisplay(r.err);
    expectTree(out, big);
  }
}

// A payload larger than the memory the process may use: a clear error, no
// crash. The archive is sparse, so the 1 GiB payload costs no disk.
TEST_F(EndToEnd, PayloadThatDoesNotFitInMemory) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "sanitizers reserve more address space than the limit";
#endif
  std::string bytes;
  xbgen::AppendPayloadChunk(bytes, "kept", 0, "abc");
  xbgen::AppendRawPayloadChunk(bytes, "huge", std::uint64_t{1} << 30, 0, 0, "");
  std::string archive = dir_ / "huge.xb";
  WriteFile(archive, bytes);
  fs::resize_file(archive, bytes.size() + (std::uint64_t{1} << 30));
  std::string out = dir_ / "restore";
  constexpr std::uint64_t kAddressSpace = std::uint64_t{400000} << 10;
  RunResult r = run({"-file", archive, "-dir", out},
                    RunOptions().Limited(RLIMIT_AS, kAddressSpace, kAddressSpace));
  EXPECT_EQ(r.status, kFailureStatus);
  EXPECT_NE(r.err.find("get next chunk: chunk payload of 1073741824 bytes "
                       "does not fit in memoryxb unpackage " +
                       archive + " failed"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(ReadFile(fs::path(out) / "kept"), "abc");
}
#endif

TEST_F(EndToEnd, EmptyArchive) {
  std::string archive = dir_ / "empty.xb";
  WriteFile(archive, "");
  std::string out = dir_ / "restore";
  RunResult r = run({"-file=" + archive, "-dir", out});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "xbfile:  " + archive + "\ndir:  " + out +
                       "\nfile size is  0\nxb unpackage end  0\n");
  EXPECT_EQ(r.err, kSizeZeroDisplay);
  EXPECT_TRUE(fs::is_directory(out));
  EXPECT_TRUE(fs::is_empty(out));
}

TEST_F(EndToEnd, MissingInputFile) {
  std::string archive = dir_ / "missing.xb";
  std::string out = dir_ / "restore";
  RunResult r = run({"-file", archive, "-dir", out});
  EXPECT_EQ(r.status, kFailureStatus);
  EXPECT_EQ(r.out, "xbfile:  " + archive + "\ndir:  " + out + "\n");
  EXPECT_EQ(r.err.rfind("open xbfile " + archive + " : open " + archive +
                            ": ",
                        0),
            0u)
      << r.err;
  EXPECT_EQ(r.err.find('\n'), std::string::npos);
  EXPECT_FALSE(fs::exists(out)) << "no worker started";
}

#ifndef _WIN32
// Names from the command line and the archive reach the terminal with what
// is no printable character escaped (controls, bytes that are not UTF-8,
// bidirectional controls), on standard output and standard error.
TEST_F(EndToEnd, ControlCharactersInNamesAreEscaped) {
  std::string archive = dir_ / "\x1b[2J\x9f\xE2\x80\xAEmissing.xb\xFF";
  std::string shown = dir_ / "\\x1b[2J\\x9f\\xe2\\x80\\xaemissing.xb\\xff";
  std::string out = dir_ / "restore";
  RunResult r = run({"-file", archive, "-dir", out});
  EXPECT_EQ(r.status, kFailureStatus);
  EXPECT_EQ(r.out, "xbfile:  " + shown + "\ndir:  " + out + "\n");
  EXPECT_EQ(r.err, "open xbfile " + shown + " : open " + shown +
                       ": No such file or directory");

  std::string bytes;
  xbgen::AppendPayloadChunk(bytes, "/\x1b]0;owned\x07\x9f\xE2\x81\xA6\xC0\xAF",
                            0, "evil");
  std::string file = dir_ / "a.xb";
  WriteFile(file, bytes);
  r = run({"-file", file, "-dir", out});
  EXPECT_EQ(r.status, kFailureStatus);
  EXPECT_EQ(WithoutDisplay(r.err), "OpenFile: " + out +
                       "/\\x1b]0;owned\\x07\\x9f\\xe2\\x81\\xa6\\xc0\\xaf is an "
                       "absolute pathxb unpackage " + file + " failed");
  r = run({"-\x9b" "31m"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err.substr(0, r.err.find('\n')),
            "flag provided but not defined: -\\x9b31m");
}

// A file that a second process renames while the run holds it open is
// still known by what it is: its new name is refused, not emptied.
TEST_F(EndToEnd, AFileRenamedDuringTheRunKeepsItsBytes) {
  std::string out = dir_ / "restore";
  std::string first;
  xbgen::AppendPayloadChunk(first, "a", 0, "written first");
  std::string second;
  xbgen::AppendPayloadChunk(second, "b", 0, "xy");
  xbgen::AppendEndChunk(second, "b");
  fs::path a = fs::path(out) / "a";
  RunResult r = run({"-dir", out},
                    RunOptions().Input(Stdin::Steps(
                        {first, second}, [&a](std::size_t) {
                          for (int i = 0; i < 1000 && !fs::exists(a); ++i) {
                            std::this_thread::sleep_for(
                                std::chrono::milliseconds(10));
                          }
                          fs::rename(a, a.parent_path() / "b");
                        })));
  EXPECT_EQ(r.status, kFailureStatus);
  EXPECT_EQ(WithoutDisplay(r.err),
            "OpenFile: " + out +
                "/b names the same file as axb unpackage  failed");
  EXPECT_EQ(ReadFile(fs::path(out) / "b"), "written first");
}

// Where a sandbox refuses openat2 with EPERM, paths below the target are
// walked instead: the restore succeeds, and a link leading out is still
// refused.
TEST_F(EndToEnd, ASandboxThatRefusesOpenat2) {
  const std::string sandbox = DENY_CALL_BIN;
  std::string bytes;
  xbgen::AppendPayloadChunk(bytes, "d/e/f", 0, "deep");
  xbgen::AppendEndChunk(bytes, "d/e/f");
  xbgen::AppendPayloadChunk(bytes, "top", 0, "top");
  xbgen::AppendEndChunk(bytes, "top");
  std::string archive = dir_ / "backup.xb";
  WriteFile(archive, bytes);
  std::string out = dir_ / "restore";
  RunResult r =
      RunBinary(sandbox, {"openat2", bin_, "-file", archive, "-dir", out});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(fs::path(out) / "d" / "e" / "f"), "deep");
  EXPECT_EQ(ReadFile(fs::path(out) / "top"), "top");

  fs::create_directories(dir_ / "outside");
  fs::create_directory_symlink("../outside", fs::path(out) / "esc");
  bytes.clear();
  xbgen::AppendPayloadChunk(bytes, "esc/x", 0, "evil");
  WriteFile(archive, bytes);
  r = RunBinary(sandbox, {"openat2", bin_, "-file", archive, "-dir", out});
  EXPECT_EQ(r.status, kFailureStatus);
  EXPECT_EQ(WithoutDisplay(r.err), "MkdirAll: " + out + "/esc/x mkdir " + out +
                       "/esc: leads outside the target directoryxb "
                       "unpackage " + archive + " failed");
  EXPECT_TRUE(fs::is_empty(dir_ / "outside"));
}

// An archive that grows after the run learned its size (still being
// appended to) is read to its real end. The run is held at its "file size
// is" line, after it asked for the size, while the rest is appended: a
// payload larger than the read block, so that its length runs past the
// size learned at the start.
TEST_F(EndToEnd, AGrowingArchiveIsReadToItsEnd) {
  std::string start;
  xbgen::AppendPayloadChunk(start, "first", 0, "one");
  xbgen::AppendEndChunk(start, "first");
  std::string large(std::size_t{1} << 20, 'L');
  std::string rest;
  xbgen::AppendPayloadChunk(rest, "large", 0, large);
  xbgen::AppendEndChunk(rest, "large");
  xbgen::AppendPayloadChunk(rest, "last", 0, "three");
  xbgen::AppendEndChunk(rest, "last");
  std::string archive = dir_ / "growing.xb";
  WriteFile(archive, start);
  std::string out = dir_ / "restore";
  std::string announced = "xbfile:  " + archive + "\ndir:  " + out + "\n";
  RunResult r = run({"-file", archive, "-dir", out},
                    RunOptions().HeldStdout(announced.size(), [&] {
                      std::ofstream(archive, std::ios::binary | std::ios::app)
                          << rest;
                    }));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, announced + "file size is  " +
                       std::to_string(start.size()) + "\nxb unpackage end  " +
                       std::to_string(start.size() + rest.size()) + "\n");
  EXPECT_EQ(ReadFile(fs::path(out) / "first"), "one");
  EXPECT_EQ(ReadFile(fs::path(out) / "large"), large);
  EXPECT_EQ(ReadFile(fs::path(out) / "last"), "three");
}

// Permission bits in octal, as "0644".
std::string octal(unsigned bits) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", bits);
  return text;
}

std::string modeOf(const fs::path& path) {
  return octal(static_cast<unsigned>(fs::status(path).permissions()));
}

// What the run makes has the modes 777 (directories) and 644 (files) less
// the umask it starts with: the target and its missing parent, a directory
// below it, a new file, and the new file that takes the place of one with
// another name. A file that is only emptied keeps the mode it had.
TEST_F(EndToEnd, ModesOfWhatTheRunMakesFollowTheUmask) {
  struct Case {
    unsigned umask;
    std::string directory;
    std::string file;
  };
  const Case cases[] = {
      {0000, "0777", "0644"},
      {0022, "0755", "0644"},
      {0077, "0700", "0600"},
  };
  std::string made;
  xbgen::AppendPayloadChunk(made, "d/new", 0, "new");
  xbgen::AppendEndChunk(made, "d/new");
  std::string existing;
  xbgen::AppendPayloadChunk(existing, "replaced", 0, "replaced");
  xbgen::AppendPayloadChunk(existing, "emptied", 0, "emptied");
  xbgen::AppendEndChunk(existing, "replaced");
  xbgen::AppendEndChunk(existing, "emptied");
  for (const Case& c : cases) {
    SCOPED_TRACE("umask " + octal(c.umask));
    fs::path top = dir_.path() / ("umask" + std::to_string(c.umask));
    fs::path out = top / "parent" / "restore";
    std::string archive = (top / "made.xb").string();
    fs::create_directories(top);
    WriteFile(archive, made);
    RunResult r = run({"-file", archive, "-dir", out.string()},
                      RunOptions().Masked(static_cast<int>(c.umask)));
    EXPECT_EQ(r.status, 0) << r.err;

    WriteFile(out / "replaced", "old");
    fs::create_hard_link(out / "replaced", top / "other-name");
    WriteFile(out / "emptied", "old");
    fs::permissions(out / "emptied", fs::perms(0640));
    WriteFile(archive, existing);
    r = run({"-file", archive, "-dir", out.string()},
            RunOptions().Masked(static_cast<int>(c.umask)));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile(top / "other-name"), "old");

    EXPECT_EQ(modeOf(top / "parent"), c.directory);
    EXPECT_EQ(modeOf(out), c.directory);
    EXPECT_EQ(modeOf(out / "d"), c.directory);
    EXPECT_EQ(modeOf(out / "d" / "new"), c.file);
    EXPECT_EQ(modeOf(out / "replaced"), c.file);
    EXPECT_EQ(modeOf(out / "emptied"), "0640");
  }
}
#endif

// The archive being read is never written, wherever it stands: a chunk
// that names it is refused before anything is emptied, whether the archive
// is named or comes on standard input.
TEST_F(EndToEnd, TheArchiveBeingReadIsRefused) {
  std::string out = dir_ / "t";
  fs::create_directories(out);
  std::string archive = hostpath::Join(out, "self.xb");
  std::string bytes;
  xbgen::AppendPayloadChunk(bytes, "self.xb", 0, "");
  xbgen::AppendEndChunk(bytes, "self.xb");
  // More than one read block follows.
  xbgen::AppendPayloadChunk(bytes, "other", 0, std::string(300000, 'o'));
  WriteFile(archive, bytes);
  for (bool named : {true, false}) {
    SCOPED_TRACE(named ? "-file" : "standard input");
    RunResult r = named ? run({"-file", archive, "-dir", out})
                        : run({"-dir", out},
                              RunOptions().Input(Stdin::File(archive)));
    EXPECT_EQ(r.status, kFailureStatus);
    EXPECT_EQ(WithoutDisplay(r.err), "OpenFile: " + archive +
                         " is the archive being readxb unpackage " +
                         (named ? archive : "") + " failed");
    EXPECT_EQ(ReadFile(archive), bytes);
    EXPECT_FALSE(fs::exists(fs::path(out) / "other"));
  }
}

// The files below `dir` (no directories), each with its bytes.
std::map<std::string, std::string> filesBelow(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    files[entry.path().lexically_relative(dir).generic_string()] =
        ReadFile(entry.path());
  }
  return files;
}

// An archive cut short, as by a writer that died or a copy that stopped:
// at a chunk boundary after a payload, files are left without their end
// chunks and the run fails after the work, naming them; at a boundary
// between files the stream looks complete and the run succeeds; inside a
// chunk the reader fails. What was written stays.
TEST_F(EndToEnd, ArchivesCutShort) {
  std::string whole;
  xbgen::AppendPayloadChunk(whole, "a", 0, "alpha");
  xbgen::AppendEndChunk(whole, "a");
  const std::size_t afterA = whole.size();
  xbgen::AppendPayloadChunk(whole, "b", 0, "bra");
  const std::size_t afterBra = whole.size();
  xbgen::AppendPayloadChunk(whole, "d/c", 0, "charlie");
  const std::size_t afterCharlie = whole.size();
  xbgen::AppendPayloadChunk(whole, "b", 3, "vo");
  xbgen::AppendEndChunk(whole, "b");
  xbgen::AppendEndChunk(whole, "d/c");

  struct Case {
    const char* name;
    std::size_t size;
    std::vector<std::string> unfinished;  // named in the message
    bool readError;
    std::map<std::string, std::string> files;
  };
  const Case cases[] = {
      {"whole", whole.size(), {}, false,
       {{"a", "alpha"}, {"b", "bravo"}, {"d/c", "charlie"}}},
      {"between files", afterA, {}, false, {{"a", "alpha"}}},
      {"after a payload", afterBra, {"b"}, false,
       {{"a", "alpha"}, {"b", "bra"}}},
      {"after payloads of two files", afterCharlie, {"b", "d/c"}, false,
       {{"a", "alpha"}, {"b", "bra"}, {"d/c", "charlie"}}},
      {"inside a payload", afterCharlie + 34 + 1 + 1, {}, true,
       {{"a", "alpha"}, {"b", "bra"}, {"d/c", "charlie"}}},
  };
  int serial = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string archive = dir_ / ("cut" + std::to_string(serial) + ".xb");
    std::string out = dir_ / ("restore" + std::to_string(serial++));
    WriteFile(archive, whole.substr(0, c.size));
    RunResult r = run({"-file", archive, "-dir", out});
    std::string announced = "xbfile:  " + archive;
    announced += "\ndir:  " + out;
    announced += "\nfile size is  " + std::to_string(c.size) + "\n";
    std::string message;
    if (c.readError) message = "get next chunk: xbstream read error";
    for (std::size_t i = 0; i < c.unfinished.size(); ++i) {
      message += i == 0 ? "unfinished files: " +
                              std::to_string(c.unfinished.size()) +
                              " without an end chunk: "
                        : ", ";
      message += hostpath::Join(out, c.unfinished[i]);
    }
    if (message.empty()) {
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.out, announced + "xb unpackage end  " +
                           std::to_string(c.size) + "\n");
      EXPECT_EQ(WithoutDisplay(r.err), "");
    } else {
      message += "xb unpackage " + archive;
      message += " failed";
      EXPECT_EQ(r.status, kFailureStatus);
      EXPECT_EQ(r.out, announced);
      EXPECT_EQ(WithoutDisplay(r.err), message);
    }
    EXPECT_EQ(filesBelow(out), c.files);
  }
}

// More files without an end chunk than the message names: the first
// three, in the order of their first chunks and escaped like every name,
// and how many more.
TEST_F(EndToEnd, ManyUnfinishedFilesAreCounted) {
  std::string bytes;
  const std::string names[] = {"one", "two\xFF", "three", "four", "five"};
  for (const std::string& name : names) {
    xbgen::AppendPayloadChunk(bytes, name, 0, name);
  }
  xbgen::AppendEndChunk(bytes, "four");
  std::string archive = dir_ / "many.xb";
  WriteFile(archive, bytes);
  std::string out = dir_ / "restore";
  RunResult r = run({"-file", archive, "-dir", out});
  EXPECT_EQ(r.status, kFailureStatus);
  EXPECT_EQ(WithoutDisplay(r.err),
            "unfinished files: 4 without an end chunk: " +
                hostpath::Join(out, "one") + ", " +
                hostpath::Join(out, "two\\xff") + ", " +
                hostpath::Join(out, "three") + " and 1 morexb unpackage " +
                archive + " failed");
}

#ifndef _WIN32
// Without -file, standard input that is a terminal holds no archive: the
// run says so before it reads or makes anything, however the options end.
// A pipe, or -file beside the terminal, unpacks as ever.
TEST_F(EndToEnd, AnArchiveIsNeverReadFromATerminal) {
  std::string bytes;
  xbgen::AppendPayloadChunk(bytes, "f", 0, "data");
  xbgen::AppendEndChunk(bytes, "f");
  std::string archive = dir_ / "a.xb";
  WriteFile(archive, bytes);
  const std::string refused =
      "no archive: standard input is a terminal; name the archive with -file "
      "ARCHIVE or redirect it to standard input";

  struct Case {
    const char* name;
    std::vector<std::string> args;  // "{out}" stands for the target
    Stdin in;
    bool refused;
  };
  const Case cases[] = {
      {"terminal", {"-dir", "{out}"}, Stdin::Terminal(), true},
      {"pipe", {"-dir", "{out}"}, Stdin::Pipe({bytes}), false},
      {"terminal beside -file", {"-file", archive, "-dir", "{out}"},
       Stdin::Terminal(), false},
  };
  int serial = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out = dir_ / ("restore" + std::to_string(serial++));
    std::vector<std::string> args = c.args;
    std::replace(args.begin(), args.end(), std::string("{out}"), out);
    RunResult r = run(args, RunOptions().Input(c.in));
    bool named = args.front() == "-file";
    std::string announced = "xbfile:  " + (named ? archive : "") +
                            "\ndir:  " + out + "\n" +
                            (named ? "file size is  " +
                                         std::to_string(bytes.size()) + "\n"
                                   : "");
    if (c.refused) {
      EXPECT_EQ(r.status, kFailureStatus);
      EXPECT_EQ(r.out, announced);
      EXPECT_EQ(r.err, refused);
      EXPECT_FALSE(fs::exists(out)) << "nothing is made";
    } else {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.out, announced + "xb unpackage end  " +
                           std::to_string(bytes.size()) + "\n");
      EXPECT_EQ(ReadFile(fs::path(out) / "f"), "data");
    }
  }
}
#endif

TEST_F(EndToEnd, FailingArchiveKeepsWhatWasWritten) {
  std::string bytes;
  xbgen::AppendPayloadChunk(bytes, "good", 0, "kept");
  xbgen::AppendRawPayloadChunk(bytes, "bad", 3, 0, 12345, "abc");
  xbgen::AppendPayloadChunk(bytes, "never", 0, "x");
  std::string archive = dir_ / "bad.xb";
  WriteFile(archive, bytes);
  std::string out = dir_ / "restore";
  RunResult r = run({"-file", archive, "-dir", out});
  EXPECT_EQ(r.status, kFailureStatus);
  EXPECT_EQ(r.out, "xbfile:  " + archive + "\ndir:  " + out +
                       "\nfile size is  " + std::to_string(bytes.size()) +
                       "\n");
  EXPECT_EQ(WithoutDisplay(r.err), "crc32Hash Sum: chunk checksum did not match"
                   "xb unpackage " + archive + " failed");
  EXPECT_EQ(ReadFile(fs::path(out) / "good"), "kept");
  EXPECT_EQ(ReadFile(fs::path(out) / "bad"), "abc");
  EXPECT_FALSE(fs::exists(fs::path(out) / "never"));
}

TEST_F(EndToEnd, FailingStandardInputNamesNoFile) {
  std::string archive = dir_ / "bad.xb";
  // A magic and a flags byte, then the input ends before the type.
  WriteFile(archive, std::string("XBSTCK01\x00", 9));
  std::string out = dir_ / "restore";
  RunResult r = run({"-dir", out}, RunOptions().Input(Stdin::File(archive)));
  EXPECT_EQ(r.status, kFailureStatus);
  EXPECT_EQ(r.out, "xbfile:  \ndir:  " + out + "\n");
  EXPECT_EQ(WithoutDisplay(r.err), "get next chunk: xbstream read errorxb unpackage  failed");
}

TEST_F(EndToEnd, OptionErrorsAndHelp) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {{"-File", "x"}, 2, "flag provided but not defined: -File\n"},
      {{"-dir"}, 2, "flag needs an argument: -dir\n"},
      {{"---file"}, 2, "bad flag syntax: ---file\n"},
      {{"-h"}, 0, ""},
      {{"--help", "-File"}, 0, ""},
      {{"-help=yes"}, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    RunResult r = run(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err + "Usage of " + bin_ + ":\n" + kUsage);
  }
}

#ifndef _WIN32
// Status lines that land on a full disk: the files are made all the same,
// and the run says that its account was lost instead of ending well.
TEST_F(EndToEnd, StatusLinesOnAFullDiskFailTheRun) {
  std::string bytes;
  xbgen::AppendPayloadChunk(bytes, "f", 0, "data");
  xbgen::AppendEndChunk(bytes, "f");
  std::string archive = dir_ / "a.xb";
  WriteFile(archive, bytes);
  std::string out = dir_ / "restore";
  RunResult r = run({"-file", archive, "-dir", out}, RunOptions().Full());
  EXPECT_EQ(r.status, kFailureStatus);
  EXPECT_EQ(WithoutDisplay(r.err),
            "unpackage xb: standard output could not be writtenxb unpackage " +
                archive + " failed");
  EXPECT_EQ(ReadFile(fs::path(out) / "f"), "data");
}
#endif

// A word among the options (a path to restore, the archive without -file)
// is refused before anything is read or made, wherever it stands; the
// forms that end the options stay valid with nothing after them.
TEST_F(EndToEnd, WordsAfterTheOptionsAreRefused) {
  std::string archive = "backup.xb";
  std::string bytes;
  xbgen::AppendPayloadChunk(bytes, "d000/f00000", 0, "one");
  xbgen::AppendPayloadChunk(bytes, "d000/f00001", 0, "two");
  xbgen::AppendEndChunk(bytes, "d000/f00000");
  xbgen::AppendEndChunk(bytes, "d000/f00001");
  WriteFile(dir_ / archive, bytes);
  auto refused = [](const std::string& word) {
    return "unexpected argument \"" + word +
           "\": tarnwick takes no file names and reads no option after one\n";
  };
  struct Case {
    std::vector<std::string> args;
    std::string err;  // before the usage text; "" for a run
  };
  const Case cases[] = {
      {{"-file", archive, "d000/f00000", "-dir", "sel"}, refused("d000/f00000")},
      {{"-file", archive, "-dir", "sel", "d000/f00000"}, refused("d000/f00000")},
      {{archive, "-dir", "sel"}, refused(archive)},
      {{"-dir", "sel", archive}, refused(archive)},
      {{"-dir", "sel", "--", "-file", archive}, refused("-file")},
      {{"-dir", "sel", "-", archive}, refused(archive)},
      {{"-dir", "sel", "", archive}, refused(archive)},
      {{"-dir", "sel", "x", "-h"}, refused("x")},
      {{"-file", archive, "-dir", "sel", "--"}, ""},
      {{"-file", archive, "-dir", "sel", "-"}, ""},
      {{"-file", archive, "-dir", "sel", ""}, ""},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += "[" + a + "]";
    SCOPED_TRACE(shown);
    fs::remove_all(dir_ / "sel");
    RunResult r = run(c.args, RunOptions().In(dir_.path().string()));
    if (c.err.empty()) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(ReadFile(dir_.path() / "sel" / "d000" / "f00001"), "two");
      continue;
    }
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err + "Usage of " + bin_ + ":\n" + kUsage);
    EXPECT_FALSE(fs::exists(dir_ / "sel"));
    EXPECT_FALSE(fs::exists(dir_ / "d000"));
  }
}

}  // namespace
}  // namespace tarnwick
