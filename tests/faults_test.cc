// Fault injection, end to end: the built binary meets a full disk, an input
// that fails, directories that it may not write, too many open files,
// offsets beyond 4 GiB and lengths far beyond the input under a memory
// limit. Every fault must end the run with status 255 and one line on
// standard error (the extraction's message, then the failure message), and
// leave what was written before it in place.
//
// Linux only: the faults are made with the shell (ulimit, pipes, setpriv)
// and with /dev/full.
#ifndef _WIN32

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "encode.h"
#include "platform.h"
#include "run_binary.h"
#include "temp_dir.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::RunResult;
using testing::ShellQuote;
using testing::TempDir;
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

class Faults : public ::testing::Test {
 protected:
  void SetUp() override {
    bin_ = testing::BinaryUnderTest("TARNWICK_BIN");
    ASSERT_NE(bin_, "") << "TARNWICK_BIN names the binary under test";
  }

  // Runs `command` through the shell, its standard output and error
  // collected; the binary is spelled $BIN in it.
  RunResult shell(const std::string& command) {
    std::string outPath = dir_ / "stdout";
    std::string errPath = dir_ / "stderr";
    std::string line = "BIN=" + ShellQuote(bin_) + "; (" + command + ") >" +
                       ShellQuote(outPath) + " 2>" + ShellQuote(errPath);
    int status = std::system(line.c_str());
    RunResult r;
    r.status = (status >> 8) & 0xFF;
    r.out = ReadFile(outPath);
    r.err = ReadFile(errPath);
    return r;
  }

  // The archive `bytes` written to a file, and its path.
  std::string archive(const std::string& bytes) {
    std::string path = dir_ / "archive.xb";
    WriteFile(path, bytes);
    return path;
  }

  std::string bin_;
  TempDir dir_;
};

std::string q(const std::string& arg) { return ShellQuote(arg); }

// A failed run: status 255 and, on standard error, `message` followed by
// the failure message for `file`, on one line, as the only text besides the
// progress display's (which begins with a carriage return; it may have
// completed its line already if the whole input was read before the fault).
void expectFailure(const RunResult& r, const std::string& message,
                   const std::string& file) {
  EXPECT_EQ(r.status, kFailureStatus);
  std::string tail = message + "xb unpackage " + file + " failed";
  ASSERT_GE(r.err.size(), tail.size()) << r.err;
  std::string before = r.err.substr(0, r.err.size() - tail.size());
  EXPECT_EQ(r.err.substr(before.size()), tail);
  EXPECT_TRUE(before.empty() || before[0] == '\r') << r.err;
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
  // Past the limit of 2 KiB every write fails with EFBIG; the signal that
  // would come with it is ignored, and stays ignored across exec.
  xbgen::AppendPayloadChunk(bytes, "big", 4096, "does not fit");
  xbgen::AppendPayloadChunk(bytes, "never", 0, "after the fault");
  std::string file = archive(bytes);

  RunResult r = shell("trap '' XFSZ; ulimit -f 2; $BIN -file " + q(file) +
                      " -dir " + q(out));
  EXPECT_EQ(r.out, statusLines(file, out, sizeLine(bytes.size())));
  expectFailure(r, "unpackage xb: write " + out + "/big: File too large",
                file);
  EXPECT_EQ(ReadFile(fs::path(out) / kKeptPath), kKeptText);
  EXPECT_FALSE(fs::exists(fs::path(out) / "never"));
}

TEST_F(Faults, InputThatIsADirectory) {
  std::string input = dir_ / "archive-dir";
  fs::create_directories(input);
  // Opening a directory for reading works; reading it fails.
  platform::FileHandle handle = 0;
  std::int64_t size = -1;
  ASSERT_FALSE(platform::OpenInput(input, handle));
  ASSERT_FALSE(platform::FileSize(handle, input, size));
  platform::Close(handle);
  std::string out = dir_ / "restore";

  RunResult r = shell("$BIN -file " + q(input) + " -dir " + q(out));
  EXPECT_EQ(r.out, statusLines(input, out, sizeLine(size)));
  expectFailure(r, "get next chunk: xbstream read error", input);
  EXPECT_TRUE(fs::is_directory(out));
  EXPECT_TRUE(fs::is_empty(out));
}

TEST_F(Faults, PipeWriterKilledMidPayload) {
  std::string bytes = keptChunks();
  xbgen::AppendPayloadChunk(bytes, "cut", 0, "only half of this arrives");
  std::string part = dir_ / "part.xb";
  WriteFile(part, bytes.substr(0, bytes.size() - 12));
  std::string out = dir_ / "restore";

  // The writer sends what it has and is then killed, closing the pipe. The
  // subshell around it keeps the shell's report of the kill off stderr.
  RunResult r = shell("(sh -c 'cat \"$0\"; kill -KILL $$' " + q(part) +
                      "; true) 2>/dev/null | $BIN -dir " + q(out));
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
      std::string probe = "setpriv --reuid=65534 --regid=65534 --clear-groups";
      if (shell(probe + " $BIN -h").status != 0) {
        GTEST_SKIP() << "permission bits do not bind this user and the "
                        "binary cannot run as nobody through setpriv";
      }
      prefix_ = probe + " ";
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

  std::string prefix_;  // runs the binary as nobody, when needed
  std::vector<fs::path> locked_;
};

TEST_F(Unwritable, TargetDirectoryCannotBeCreated) {
  fs::path parent = dir_.path() / "read-only";
  fs::create_directories(parent);
  lock(parent, kReadable | kSearchable);
  std::string out = (parent / "restore").string();
  std::string file = readableArchive(keptChunks());

  RunResult r = shell(prefix_ + "$BIN -file " + q(file) + " -dir " + q(out));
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

    RunResult r = shell(prefix_ + "$BIN -file " + q(file) + " -dir " +
                        q(out.string()));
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

TEST_F(Faults, MoreOpenFilesThanAllowed) {
  // Payload chunks without end chunks keep every file open.
  constexpr int kFiles = 40;
  auto name = [](int i) { return "f" + std::to_string(100 + i); };
  std::string bytes;
  for (int i = 0; i < kFiles; ++i) {
    xbgen::AppendPayloadChunk(bytes, name(i), 0, "contents of " + name(i));
  }
  std::string file = archive(bytes);
  std::string out = dir_ / "restore";

  RunResult r = shell("ulimit -n 16 && exec $BIN -file " + q(file) +
                      " -dir " + q(out));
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

  RunResult r = shell("$BIN -file " + q(file) + " -dir " + q(out));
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

// `command` (which starts the binary) with 256 MiB of address space.
std::string limited(const std::string& command) {
  return "(ulimit -v 262144 && exec " + command + ")";
}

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
    if (shell(limited("$BIN -file " + q(empty) + " -dir " +
                      q(dir_ / "probe")))
            .status != 0) {
      GTEST_SKIP() << "the binary cannot start with 256 MiB of address space";
    }
  }
};

TEST_F(MemoryLimit, CorruptLengthsEndInTheReadError) {
  struct Case {
    const char* name;
    std::string corrupt;  // follows the kept file's chunks
  };
  std::string hugePath("XBSTCK01\x00P\xFF\xFF\xFF\xFFpath", 18);
  std::string hugePayload;
  xbgen::AppendRawPayloadChunk(hugePayload, "p", ~std::uint64_t{0}, 0, 0,
                               "abc");
  std::string largePayload;
  xbgen::AppendRawPayloadChunk(largePayload, "p", std::uint64_t{1} << 40, 0,
                               0, std::string(3 << 20, 'x'));
  const Case cases[] = {
      {"path length 2^32-1", hugePath},
      {"payload length 2^64-1", hugePayload},
      {"payload length 2^40 after 3 MiB", largePayload},
  };
  int serial = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string file = archive(keptChunks() + c.corrupt);
    std::string out = dir_ / ("restore" + std::to_string(serial++));
    RunResult r =
        shell(limited("$BIN -file " + q(file) + " -dir " + q(out)));
    expectFailure(r, "get next chunk: xbstream read error", file);
    EXPECT_EQ(ReadFile(fs::path(out) / kKeptPath), kKeptText);
    EXPECT_FALSE(fs::exists(fs::path(out) / "p"));
  }
}

}  // namespace
}  // namespace tarnwick

#endif  // _WIN32
