// Fault injection, end to end: the built binary meets a file-size limit,
// an input that fails, directories that it may not write, too many open
// files, an offset no file can take, standard streams nobody reads, offsets
// beyond 4 GiB and lengths far beyond the input under a memory limit. Every fault must end the run with status 255 and one line on
// standard error (the extraction's message, then the failure message), and
// leave what was written before it in place; a fault that concerns only
// what is shown changes nothing else.
//
// A close that fails at an end chunk, as a network file system reports a
// write it lost, ends the run like the write.
//
// Linux only: the faults are made with resource limits, pipes, setpriv and
// a sandbox that fails one system call.
#ifndef _WIN32

#include <sys/resource.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tarnwick/files/io.h"
#include "tarnwick/platform/platform.h"
#include "tests/display_text.h"
#include "tests/run_binary.h"
#include "tests/temp_dir.h"
#include "xbgen/encode.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::RunOptions;
using testing::RunResult;
using testing::Stdin;
using testing::WriteFile;

constexpr int kFailureStatus = 255;
constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;

// The archive's first file, written before every fault.
constexpr char kKeptPath[] = "kept";
constexpr char kKeptText[] = "written before the fault";

std::string keptChunks() {
  std::string bytes;
  xbgen::AppendPayloadChunk(bytes, kKeptPath, 0, kKeptText);
  xbgen::AppendEndChunk(bytes, kKeptPath);
  return bytes;
}

class Faults : public testing::ProgramTest {
 protected:
  // The archive `bytes` written to a file, and its path.
  std::string archive(const std::string& bytes) {
    std::string path = dir_ / "archive.xb";
    WriteFile(path, bytes);
    return path;
  }
};

// A failed run: status 255 and, on standard error, `message` followed by
// the failure message for `file`, on one line, as the only text besides the
// progress display's drawing.
void expectFailure(const RunResult& r, const std::string& message,
                   const std::string& file) {
  EXPECT_EQ(r.status, kFailureStatus);
  EXPECT_EQ(testing::WithoutDisplay(r.err),
            message + "xb unpackage " + file + " failed")
      << r.err;
}

std::string statusLines(const std::string& file, const std::string& dir,
                        const std::string& sizeLine) {
  return "xbfile:  " + file + "\ndir:  " + dir + "\n" + sizeLine;
}

std::string sizeLine(std::uint64_t size) {
  return "file size is  " + std::to_string(size) + "\n";
}

TEST_F(Faults, WriteBeyondTheFileSizeLimit) {
  std::string out = dir_ / "restore";
  std::string bytes = keptChunks();
  // Past the limit of 2 KiB every write fails with EFBIG; the program
  // ignores the signal that would come with it and would end it silently.
  xbgen::AppendPayloadChunk(bytes, "big", 4096, "does not fit");
  xbgen::AppendPayloadChunk(bytes, "never", 0, "after the fault");
  std::string file = archive(bytes);

  RunResult r = run({"-file", file, "-dir", out},
                    RunOptions().Limited(RLIMIT_FSIZE, 2048, 2048));
  EXPECT_EQ(r.out, statusLines(file, out, sizeLine(bytes.size())));
  expectFailure(r, "unpackage xb: write " + out + "/big: File too large",
                file);
  EXPECT_EQ(ReadFile(fs::path(out) / kKeptPath), kKeptText);
  EXPECT_FALSE(fs::exists(fs::path(out) / "never"));
}

// Every close fails with EIO, as a network file system reports there a
// write that it could not store: the first end chunk ends the run with the
// write error, and nothing after it is written.
TEST_F(Faults, CloseThatFailsAtAnEndChunk) {
  std::string out = dir_ / "restore";
  std::string bytes = keptChunks();
  xbgen::AppendPayloadChunk(bytes, "never", 0, "after the fault");
  std::string file = archive(bytes);

  RunResult r = testing::RunBinary(
      DENY_CALL_BIN, {"close", bin_, "-file", file, "-dir", out});
  EXPECT_EQ(r.out, statusLines(file, out, sizeLine(bytes.size())));
  expectFailure(r,
                "unpackage xb: write " + out + "/kept: Input/output error",
                file);
  EXPECT_EQ(ReadFile(fs::path(out) / kKeptPath), kKeptText);
  EXPECT_FALSE(fs::exists(fs::path(out) / "never"));
}

// Every write to a file stores nothing and reports no error: the first
// payload ends the run with "short write" alone, and its file stays empty.
TEST_F(Faults, WriteThatStoresNothing) {
  std::string out = dir_ / "restore";
  std::string bytes = keptChunks();
  std::string file = archive(bytes);

  RunResult r = testing::RunBinary(
      DENY_CALL_BIN, {"write", bin_, "-file", file, "-dir", out});
  EXPECT_EQ(r.out, statusLines(file, out, sizeLine(bytes.size())));
  expectFailure(r, "unpackage xb: short write", file);
  EXPECT_EQ(ReadFile(fs::path(out) / kKeptPath), "");
}

// A directory opens for reading on both systems, and fails only when it
// is read: the handle opened says what it is, and it is refused as an
// input that cannot be opened, before the target is made.
TEST_F(Faults, InputThatIsADirectory) {
  std::string input = dir_ / "archive-dir";
  fs::create_directories(input);
  platform::FileHandle handle = -1;
  Error err = files::OpenInput(input, handle);
  EXPECT_EQ(err.Text(), "open " + input + ": is a directory");
  std::string out = dir_ / "restore";

  RunResult r = run({"-file", input, "-dir", out});
  EXPECT_EQ(r.status, kFailureStatus);
  EXPECT_EQ(r.out, statusLines(input, out, ""));
  EXPECT_EQ(r.err, "open xbfile " + input + " : open " + input +
                       ": is a directory");
  EXPECT_FALSE(fs::exists(out));

  // Standard input redirected from a directory, as a shell allows.
  r = run({"-dir", out}, RunOptions().Input(Stdin::File(input)));
  EXPECT_EQ(r.status, kFailureStatus);
  EXPECT_EQ(r.out, statusLines("", out, ""));
  EXPECT_EQ(r.err, "open xbfile  : standard input: is a directory");
  EXPECT_FALSE(fs::exists(out));
}

TEST_F(Faults, PipeWriterGoneMidPayload) {
  std::string bytes = keptChunks();
  xbgen::AppendPayloadChunk(bytes, "cut", 0, "only half of this arrives");
  std::string out = dir_ / "restore";

  // The writer sends part of the payload and then closes the pipe, as a
  // writer that is killed does.
  RunResult r = run({"-dir", out}, RunOptions().Input(Stdin::Pipe(
                                       {bytes.substr(0, bytes.size() - 12)})));
  EXPECT_EQ(r.out, statusLines("", out, ""));
  expectFailure(r, "get next chunk: xbstream read error", "");
  EXPECT_EQ(ReadFile(fs::path(out) / kKeptPath), kKeptText);
  EXPECT_FALSE(fs::exists(fs::path(out) / "cut"));
}

// Directories and files that the binary may not write. Permission bits do
// not bind root, so as root the binary runs as the user nobody.
class Unwritable : public Faults {
 protected:
  void SetUp() override {
    Faults::SetUp();
    if (HasFatalFailure()) return;
    if (!permissionBitsBindUs()) {
      std::vector<std::string> probe = {"setpriv", "--reuid=65534",
                                        "--regid=65534", "--clear-groups"};
      if (testing::RunBinary(probe[0],
                             {probe[1], probe[2], probe[3], bin_, "-h"},
                             RunOptions().Probe())
              .status != 0) {
        GTEST_SKIP() << "permission bits do not bind this user and the "
                        "binary cannot run as nobody through setpriv";
      }
      prefix_ = probe;
    }
    // nobody must reach the archive and the targets below the temporary
    // directory, and read the archive.
    fs::permissions(dir_.path(), kReadable | kSearchable,
                    fs::perm_options::add);
  }

  std::string readableArchive(const std::string& bytes) {
    std::string file = archive(bytes);
    fs::permissions(file, kReadable, fs::perm_options::add);
    return file;
  }

  static constexpr fs::perms kReadable =
      fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  static constexpr fs::perms kSearchable =
      fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;

  void TearDown() override {
    // Let the temporary directory be removed by a user without privileges.
    for (const fs::path& locked : locked_) {
      fs::permissions(locked, fs::perms::owner_all, fs::perm_options::add);
    }
  }

  // Whether this process is refused a write into a directory without write
  // permission.
  bool permissionBitsBindUs() {
    fs::path probe = dir_.path() / "probe";
    fs::create_directories(probe);
    fs::permissions(probe, fs::perms::owner_read | fs::perms::owner_exec);
    bool written = static_cast<bool>(std::ofstream(probe / "file"));
    fs::permissions(probe, fs::perms::owner_all);
    fs::remove_all(probe);
    return !written;
  }

  // Sets the permissions of `path`, restored for removal at the end.
  void lock(const fs::path& path, fs::perms perms) {
    locked_.push_back(path);
    fs::permissions(path, perms);
  }

  // Runs the binary, as nobody when needed.
  RunResult runAs(const std::vector<std::string>& args) {
    if (prefix_.empty()) return run(args);
    std::vector<std::string> all(prefix_.begin() + 1, prefix_.end());
    all.push_back(bin_);
    all.insert(all.end(), args.begin(), args.end());
    return testing::RunBinary(prefix_[0], all);
  }

  std::vector<std::string> prefix_;  // runs the binary as nobody
  std::vector<fs::path> locked_;
};

TEST_F(Unwritable, TargetDirectoryCannotBeCreated) {
  fs::path parent = dir_.path() / "read-only";
  fs::create_directories(parent);
  lock(parent, kReadable | kSearchable);
  std::string out = (parent / "restore").string();
  std::string file = readableArchive(keptChunks());

  RunResult r = runAs({"-file", file, "-dir", out});
  EXPECT_EQ(r.out, statusLines(file, out, sizeLine(keptChunks().size())));
  expectFailure(r, "MkdirAll: " + out + " mkdir " + out + ": Permission denied",
                file);
  EXPECT_FALSE(fs::exists(out));
}

TEST_F(Unwritable, PlacesBelowTheTarget) {
  struct Case {
    std::string chunkPath;
    std::string message;  // with {out} standing for the target directory
  };
  const Case cases[] = {
      {"locked/file",
       "OpenFile: {out}/locked/file open {out}/locked/file: Permission "
       "denied"},
      {"locked/sub/file",
       "MkdirAll: {out}/locked/sub/file mkdir {out}/locked/sub: Permission "
       "denied"},
      {"read-only-file",
       "OpenFile: {out}/read-only-file open {out}/read-only-file: "
       "Permission denied"},
  };
  int serial = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chunkPath);
    fs::path out = dir_.path() / ("restore" + std::to_string(serial++));
    fs::create_directories(out / "locked");
    WriteFile(out / "read-only-file", "not to be emptied");
    fs::permissions(out, fs::perms::all);
    lock(out / "locked", kReadable | kSearchable);
    lock(out / "read-only-file", kReadable);
    std::string bytes = keptChunks();
    xbgen::AppendPayloadChunk(bytes, c.chunkPath, 0, "refused");
    std::string file = readableArchive(bytes);

    RunResult r = runAs({"-file", file, "-dir", out.string()});
    std::string message = c.message;
    for (std::size_t at; (at = message.find("{out}")) != std::string::npos;) {
      message.replace(at, 5, out.string());
    }
    expectFailure(r, message, file);
    EXPECT_EQ(ReadFile(out / kKeptPath), kKeptText);
    EXPECT_EQ(ReadFile(out / "read-only-file"), "not to be emptied");
    EXPECT_TRUE(fs::is_empty(out / "locked"));
  }
}

// The name of the i-th of the files below, in the order they come.
std::string name(int i) { return "f" + std::to_string(1000 + i); }

// `count` files, each of one payload chunk, and then their end chunks:
// every one is open before the first is closed.
std::string filesOpenAtOnce(int count) {
  std::string bytes;
  for (int i = 0; i < count; ++i) {
    xbgen::AppendPayloadChunk(bytes, name(i), 0, "contents of " + name(i));
  }
  for (int i = 0; i < count; ++i) xbgen::AppendEndChunk(bytes, name(i));
  return bytes;
}

TEST_F(Faults, MoreOpenFilesThanAllowed) {
  constexpr int kFiles = 40;
  std::string file = archive(filesOpenAtOnce(kFiles));
  std::string out = dir_ / "restore";

  RunResult r = run({"-file", file, "-dir", out},
                    RunOptions().Limited(RLIMIT_NOFILE, 16, 16));
  // How many files fit depends on the descriptors the process holds
  // besides them; the first that does not names itself.
  int opened = 0;
  while (opened < kFiles && fs::exists(fs::path(out) / name(opened))) {
    EXPECT_EQ(ReadFile(fs::path(out) / name(opened)),
              "contents of " + name(opened));
    ++opened;
  }
  ASSERT_GT(opened, 0);
  ASSERT_LT(opened, kFiles) << "the limit of 16 descriptors did not bite";
  std::string refused = out + "/" + name(opened);
  expectFailure(r,
                "OpenFile: " + refused + " open " + refused +
                    ": Too many open files",
                file);
  for (int i = opened; i < kFiles; ++i) {
    EXPECT_FALSE(fs::exists(fs::path(out) / name(i))) << name(i);
  }
}

TEST_F(Faults, PayloadsBeyondFourGiBLandInPlace) {
  // A sparse file: pieces at 5 GiB, at 0 and across the 4 GiB boundary.
  const std::uint64_t far = 5 * kGiB;
  const std::uint64_t edge = 4 * kGiB - 3;
  std::string bytes;
  xbgen::AppendPayloadChunk(bytes, "sparse", far, "tail");
  xbgen::AppendPayloadChunk(bytes, "sparse", 0, "head");
  xbgen::AppendPayloadChunk(bytes, "sparse", edge, "across");
  xbgen::AppendEndChunk(bytes, "sparse");
  std::string file = archive(bytes);
  std::string out = dir_ / "restore";

  RunResult r = run({"-file", file, "-dir", out});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, statusLines(file, out, sizeLine(bytes.size())) +
                       "xb unpackage end  " + std::to_string(bytes.size()) +
                       "\n");
  fs::path sparse = fs::path(out) / "sparse";
  ASSERT_EQ(fs::file_size(sparse), far + 4);
  std::ifstream in(sparse, std::ios::binary);
  auto at = [&in](std::uint64_t offset, std::size_t n) {
    std::string got(n, '?');
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(got.data(), static_cast<std::streamsize>(n));
    return got;
  };
  EXPECT_EQ(at(0, 5), std::string("head\0", 5));
  EXPECT_EQ(at(edge - 1, 8), std::string("\0across\0", 8));
  EXPECT_EQ(at(far - 1, 5), std::string("\0tail", 5));
}

// Standard output or standard error into a pipe whose reader has gone:
// the writes fail, and the run goes on to the same files. A display that
// cannot be drawn changes nothing; status lines that cannot be written
// are a failure of the run's account, said on standard error, with status
// -1 however well the files were made. With the input in two parts a
// second apart, the display has drawn (and failed) before the second part
// arrives.
TEST_F(Faults, StandardStreamsThatNobodyReads) {
  struct Case {
    const char* name;
    bool closedStdout;
    bool closedStderr;
    bool failing;  // the archive ends in a bad checksum
  };
  const Case cases[] = {
      {"standard error", false, true, false},
      {"standard error, failing", false, true, true},
      {"standard output", true, false, false},
      {"both", true, true, false},
  };
  int serial = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string first = keptChunks();
    std::string second;
    xbgen::AppendPayloadChunk(second, "later", 0, "after the pause");
    xbgen::AppendEndChunk(second, "later");
    if (c.failing) xbgen::AppendRawPayloadChunk(second, "bad", 3, 0, 1, "abc");
    std::string out = dir_ / ("restore" + std::to_string(serial++));
    RunOptions options =
        RunOptions()
            .Input(Stdin::Pipe({first, second}, std::chrono::milliseconds(1300)))
            .Closed(c.closedStdout, c.closedStderr);
    RunResult r = run({"-dir", out}, options);
    EXPECT_EQ(r.status, c.failing || c.closedStdout ? kFailureStatus : 0);
    if (c.closedStdout && !c.closedStderr) {
      expectFailure(r, "unpackage xb: standard output could not be written", "");
    }
    if (!c.closedStdout) {
      EXPECT_EQ(r.out, statusLines("", out, "") +
                           (c.failing ? "" : "xb unpackage end  " +
                                                 std::to_string(first.size() +
                                                                second.size()) +
                                                 "\n"));
    }
    EXPECT_EQ(ReadFile(fs::path(out) / kKeptPath), kKeptText);
    EXPECT_EQ(ReadFile(fs::path(out) / "later"), "after the pause");
  }
}

// Files stay open until their end chunks: far more of them than the soft
// limit of descriptors (64 here) unpack, as long as the hard limit allows.
TEST_F(Faults, SoftDescriptorLimitIsRaisedToTheHardOne) {
  constexpr int kFiles = 300;
  std::string file = archive(filesOpenAtOnce(kFiles));
  std::string out = dir_ / "restore";

  RunResult r = run({"-file", file, "-dir", out},
                    RunOptions().Limited(RLIMIT_NOFILE, 64, 1024));
  EXPECT_EQ(r.status, 0) << r.err;
  for (int i = 0; i < kFiles; ++i) {
    EXPECT_EQ(ReadFile(fs::path(out) / name(i)), "contents of " + name(i));
  }
}

// A payload at an offset that no file position can take: the seek fails
// with its message, after the file has been created.
TEST_F(Faults, OffsetBeyondEveryFilePosition) {
  std::string bytes = keptChunks();
  xbgen::AppendPayloadChunk(bytes, "far", std::uint64_t{1} << 63, "x");
  std::string file = archive(bytes);
  std::string out = dir_ / "restore";

  RunResult r = run({"-file", file, "-dir", out});
  expectFailure(r, "unpackage xb: seek " + out + "/far: invalid argument",
                file);
  EXPECT_EQ(ReadFile(fs::path(out) / kKeptPath), kKeptText);
  EXPECT_EQ(ReadFile(fs::path(out) / "far"), "");
}

// 256 MiB of address space.
constexpr std::uint64_t kAddressSpace = std::uint64_t{256} << 20;
const RunOptions kLimited =
    RunOptions().Limited(RLIMIT_AS, kAddressSpace, kAddressSpace);

// Lengths that claim far more than the input holds must end in the read
// error without the memory to match. Builds whose runtime reserves more
// address space than the limit for itself (the sanitizers) cannot start
// under it and skip.
class MemoryLimit : public Faults {
 protected:
  void SetUp() override {
    Faults::SetUp();
    if (HasFatalFailure()) return;
    std::string empty = archive("");
    if (run({"-file", empty, "-dir", dir_ / "probe"}, kLimited.Probe())
            .status != 0) {
      GTEST_SKIP() << "the binary cannot start with 256 MiB of address space";
    }
  }
};

// Each case from a file (whose size tells at once that the length runs
// past its end) and through a pipe (where only the arrival of the bytes
// tells), with 256 MiB of address space.
TEST_F(MemoryLimit, CorruptLengthsEndInTheReadError) {
  struct Case {
    const char* name;
    std::string corrupt;      // follows the kept file's chunks
    std::uint64_t zeros = 0;  // then as many zero bytes (a sparse file)
    // What a pipe ends in when more arrives than the memory holds.
    std::string pipeMessage = "get next chunk: xbstream read error";
  };
  std::string hugePath("XBSTCK01\x00P\xFF\xFF\xFF\xFFpath", 18);
  std::string hugePayload;
  xbgen::AppendRawPayloadChunk(hugePayload, "p", ~std::uint64_t{0}, 0, 0,
                               "abc");
  std::string largePayload;
  xbgen::AppendRawPayloadChunk(largePayload, "p", std::uint64_t{1} << 40, 0,
                               0, std::string(3 << 20, 'x'));
  std::string largeClaim;
  xbgen::AppendRawPayloadChunk(largeClaim, "p", std::uint64_t{1} << 40, 0, 0,
                               "");
  const Case cases[] = {
      {"path length 2^32-1", hugePath},
      {"payload length 2^64-1", hugePayload},
      {"payload length 2^40 after 3 MiB", largePayload},
      {"payload length 2^40 after 300 MiB", largeClaim, 300 << 20,
       "get next chunk: chunk payload of 1099511627776 bytes does not fit in "
       "memory"},
  };
  int serial = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string file = archive(keptChunks() + c.corrupt);
    fs::resize_file(file, fs::file_size(file) + c.zeros);
    std::string out = dir_ / ("restore" + std::to_string(serial++));
    RunResult r = run({"-file", file, "-dir", out}, kLimited);
    expectFailure(r, "get next chunk: xbstream read error", file);
    EXPECT_EQ(ReadFile(fs::path(out) / kKeptPath), kKeptText);
    EXPECT_FALSE(fs::exists(fs::path(out) / "p"));

    out = dir_ / ("restore" + std::to_string(serial++));
    RunOptions piped = kLimited;
    piped.in = Stdin::Pipe({ReadFile(file)});
    r = run({"-dir", out}, piped);
    expectFailure(r, c.pipeMessage, "");
    EXPECT_EQ(ReadFile(fs::path(out) / kKeptPath), kKeptText);
    EXPECT_FALSE(fs::exists(fs::path(out) / "p"));
  }
}

// A path of 100 MiB fits in memory once, but not the copies that the
// extraction makes of it: the allocation fails outside the reader's guarded
// buffer, and the run ends with its cause and the failure message, not a
// crash.
TEST_F(MemoryLimit, AllocationFailureEndsTheRunWithItsMessage) {
  constexpr std::uint32_t kPathLength = 100 << 20;
  std::string head("XBSTCK01\x00P", 10);
  for (int shift = 0; shift < 32; shift += 8) {
    head.push_back(static_cast<char>((kPathLength >> shift) & 0xFF));
  }
  // The path and then the payload fields: zero bytes, a sparse file.
  std::string file = archive(keptChunks() + head);
  fs::resize_file(file, fs::file_size(file) + kPathLength + 20);
  std::string out = dir_ / "restore";
  RunResult r = run({"-file", file, "-dir", out}, kLimited);
  expectFailure(r, "unpackage xb: out of memory", file);
  EXPECT_EQ(ReadFile(fs::path(out) / kKeptPath), kKeptText);
}

}  // namespace
}  // namespace tarnwick

#endif  // _WIN32
