// Runs the built tarnwick-pack: trees made here packed, restored by
// tarnwick into an empty directory and compared byte for byte, checked by
// tarnwick-check; the archive's exact bytes against chunks encoded by the
// generator's own encoder; what is skipped and named; files that cannot
// be read or change while they are read; and the trouble that ends a run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string_view>
#include <string>
#include <vector>

#include "run_binary.h"
#include "temp_dir.h"
#include "xbgen/encode.h"

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::RunBinary;
using testing::RunOptions;
using testing::RunResult;
using testing::TempDir;
using testing::WriteFile;

RunResult pack(const std::vector<std::string>& args,
               const RunOptions& options = {}) {
  return RunBinary(testing::Companion("tarnwick-pack"), args, options);
}

// A path as UTF-8 text, with "/" between its elements.
std::string utf8(const fs::path& path) {
  std::u8string text = path.generic_u8string();
  return std::string(text.begin(), text.end());
}

// The regular files below `root`, by their paths relative to it with "/",
// and their bytes; every other kind of name is listed with a mark instead.
std::map<std::string, std::string> treeOf(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    std::string rel = utf8(fs::relative(entry.path(), root));
    if (entry.is_symlink()) {
      files[rel] = "(link)";
    } else if (entry.is_regular_file()) {
      files[rel] = ReadFile(entry.path());
    } else if (!entry.is_directory()) {
      files[rel] = "(special)";
    }
  }
  return files;
}

// Bytes that differ from one position to the next, so that a payload put
// at a wrong offset shows.
std::string pattern(std::size_t n, unsigned seed) {
  std::string bytes(n, '\0');
  for (std::size_t i = 0; i < n; ++i) {
    bytes[i] = static_cast<char>((i * 131 + static_cast<std::size_t>(seed) * 7 + i / 251) & 0xFF);
  }
  return bytes;
}

// The final line of a run of `files` files of `read` bytes.
std::string summary(std::size_t files, std::size_t read, std::size_t written,
                    std::size_t skipped, std::size_t problems) {
  return std::to_string(files) + (files == 1 ? " file, " : " files, ") +
         std::to_string(read) + " bytes read, " + std::to_string(written) +
         " bytes written; " + std::to_string(skipped) + " skipped, " +
         std::to_string(problems) + (problems == 1 ? " problem" : " problems") +
         "\n";
}

// The names of the round trip that every system takes: nested
// directories, empty files, a file of many payloads, non-ASCII letters.
void makePortableTree(const fs::path& root) {
  fs::create_directories(root / "a" / "b" / "c");
  fs::create_directories(root / "docs");
  WriteFile(root / "top", "top level\n");
  WriteFile(root / "empty", "");
  WriteFile(root / "a" / "empty too", "");
  WriteFile(root / "a" / "b" / "c" / "deep", pattern(5000, 1));
  WriteFile(root / "a" / "b" / "many payloads", pattern(300 * 1024 + 17, 2));
  WriteFile(root / "docs" / fs::path(u8"caf\u00e9 \u65e5\u672c \u03a9.txt"),
            "letters\n");
  WriteFile(root / "docs" / fs::path(u8"\u00c5ngstr\u00f6m"), pattern(4096, 3));
}

struct RoundTrip {
  RunResult packed;
  std::string archive;
  fs::path restore;
};

// Packs `source` with payloads of 4 KiB and restores the archive with
// tarnwick into an empty directory of `scratch`.
RoundTrip roundTrip(const TempDir& scratch, const fs::path& source) {
  RoundTrip trip;
  std::string archive = scratch / "tree.xb";
  trip.packed = pack({"-dir", source.string(), "-file", archive, "-payload", "4K"});
  trip.archive = ReadFile(archive);
  trip.restore = scratch.path() / "restore";
  RunResult restored = RunBinary(testing::BinaryUnderTest("TARNWICK_BIN"),
                                 {"-file", archive, "-dir", trip.restore.string()});
  EXPECT_EQ(restored.status, 0) << restored.err;
  return trip;
}

TEST(Pack, RoundTripRestoresTheTreeByteForByte) {
  TempDir scratch;
  fs::path source = scratch.path() / "source";
  makePortableTree(source);
  RoundTrip trip = roundTrip(scratch, source);
  std::map<std::string, std::string> tree = treeOf(source);
  std::size_t bytes = 0;
  for (const auto& [name, content] : tree) bytes += content.size();
  EXPECT_EQ(trip.packed.status, 0);
  EXPECT_EQ(trip.packed.err,
            summary(tree.size(), bytes, trip.archive.size(), 0, 0));
  EXPECT_EQ(treeOf(trip.restore), tree);

  std::string archive = scratch / "tree.xb";
  RunResult checked = RunBinary(testing::Companion("tarnwick-check"), {"-file", archive});
  EXPECT_EQ(checked.status, 0) << checked.out;
  RunResult against = RunBinary(testing::Companion("tarnwick-check"),
                                {"-file", archive, "-against", trip.restore.string()});
  EXPECT_EQ(against.status, 0) << against.out;
}

#ifndef _WIN32
// Names of every byte but "/" and the zero byte, the control characters
// and bytes that are no UTF-8 among them, restored as they were named;
// the check finds nothing that would stop a restore on Linux.
TEST(Pack, RoundTripKeepsNamesOfEveryByte) {
  TempDir scratch;
  fs::path source = scratch.path() / "source";
  fs::create_directories(source / "dir\x01\x7f\xff");
  std::string all;
  for (int byte = 1; byte < 256; ++byte) {
    if (byte != '/') all.push_back(static_cast<char>(byte));
  }
  for (std::size_t at = 0; at < all.size(); at += 50) {
    std::string name = "n" + all.substr(at, 50);
    WriteFile(source / name, name);
    WriteFile(source / ("dir\x01\x7f\xff") / name, pattern(at + 1, 4));
  }
  RoundTrip trip = roundTrip(scratch, source);
  EXPECT_EQ(trip.packed.status, 0) << trip.packed.err;
  EXPECT_EQ(treeOf(trip.restore), treeOf(source));
  RunResult against =
      RunBinary(testing::Companion("tarnwick-check"),
                {"-file", scratch / "tree.xb", "-against", trip.restore.string()});
  // Nothing stops a restore here; what Windows would refuse is a note.
  EXPECT_NE(against.out.find(" bytes: no problems; "), std::string::npos)
      << against.out;
  EXPECT_EQ(against.status, 0) << against.out;
  EXPECT_NE(against.out.find(": 12 match, 0 differ or are missing, 0 extra"),
            std::string::npos)
      << against.out;
}
#endif

// The archive's bytes are the chunks of each file in turn, in the byte
// order of the names in each directory, depth first, each file's payloads
// at most the payload size: as the generator's encoder writes them.
TEST(Pack, ArchiveIsTheChunksInByteOrderDepthFirst) {
  TempDir scratch;
  fs::path source = scratch.path() / "source";
  fs::create_directories(source / "d");
  WriteFile(source / "d" / "c", "0123456789");
  WriteFile(source / "d" / "B", "");
  WriteFile(source / "d.txt", "abc");
  WriteFile(source / "Z", "zz");
  std::string archive = scratch / "a.xb";
  RunResult r = pack({"-dir", source.string(), "-file", archive, "--payload=4"});
  ASSERT_EQ(r.status, 0) << r.err;

  std::string want;
  xbgen::AppendPayloadChunk(want, "Z", 0, "zz");
  xbgen::AppendEndChunk(want, "Z");
  xbgen::AppendEndChunk(want, "d/B");
  xbgen::AppendPayloadChunk(want, "d/c", 0, "0123");
  xbgen::AppendPayloadChunk(want, "d/c", 4, "4567");
  xbgen::AppendPayloadChunk(want, "d/c", 8, "89");
  xbgen::AppendEndChunk(want, "d/c");
  xbgen::AppendPayloadChunk(want, "d.txt", 0, "abc");
  xbgen::AppendEndChunk(want, "d.txt");
  EXPECT_EQ(ReadFile(archive), want);
  EXPECT_EQ(r.err, summary(4, 15, want.size(), 0, 0));

  // Standard output holds the same archive.
  RunResult out = pack({"-dir", source.string(), "-payload", "4"});
  EXPECT_EQ(out.status, 0);
  EXPECT_EQ(out.out, want);
}

// The same tree, made in another order, gives the same archive byte for
// byte, whatever order the system lists the names in.
TEST(Pack, SameTreeGivesTheSameArchive) {
  TempDir scratch;
  std::vector<std::string> names;
  names.reserve(200);
  for (int i = 0; i < 200; ++i) names.push_back("f" + std::to_string(i * 7919 % 1000));
  std::vector<std::string> archives;
  for (bool reverse : {false, true}) {
    fs::path source = scratch.path() / (reverse ? "second" : "first");
    fs::create_directories(source / "sub");
    for (std::size_t i = 0; i < names.size(); ++i) {
      std::size_t j = reverse ? names.size() - 1 - i : i;
      WriteFile(source / (j % 2 == 0 ? "sub" : ".") / names[j], names[j]);
    }
    std::string archive = scratch / (source.filename().string() + ".xb");
    ASSERT_EQ(pack({"-dir", source.string(), "-file", archive}).status, 0);
    archives.push_back(ReadFile(archive));
  }
  // Compared as a whole: a difference is no text to print.
  EXPECT_TRUE(archives[0] == archives[1]);
  EXPECT_TRUE(archives[0] == pack({"-dir", (scratch.path() / "first").string()}).out);
  // The files come in the byte order of their names, whatever order the
  // file system lists them in (ext4 lists the same names in the same
  // order, whatever order they were made in).
  std::vector<std::string> top;
  std::vector<std::string> sub;
  for (std::size_t j = 0; j < names.size(); ++j) {
    if (j % 2 == 0) {
      sub.push_back(names[j]);
    } else {
      top.push_back(names[j]);
    }
  }
  std::sort(top.begin(), top.end());
  std::sort(sub.begin(), sub.end());
  std::string listed;
  for (const std::string& name : top) listed += name + "\n";
  for (const std::string& name : sub) listed += "sub/" + name + "\n";
  RunResult list = RunBinary(testing::Companion("tarnwick-check"),
                             {"-list", "-file", scratch / "first.xb"});
  std::string paths;
  for (std::size_t at = 0; at < list.out.size();) {
    std::size_t end = list.out.find('\n', at);
    std::string line = list.out.substr(at, end - at);
    if (line.find(" complete   ") != std::string::npos) {
      paths += line.substr(line.find(" complete   ") + 12) + "\n";
    }
    at = end + 1;
  }
  EXPECT_EQ(paths, listed);
}

// The archive being written is never packed into itself: told by what it
// is, so another name for it (a hard link) is skipped too.
TEST(Pack, ArchiveInsideTheSourceIsNotPacked) {
  TempDir scratch;
  fs::path source = scratch.path() / "source";
  fs::create_directories(source / "sub");
  WriteFile(source / "file", "bytes");
  WriteFile(source / "out.xb", "an old archive");
  fs::create_hard_link(source / "out.xb", source / "sub" / "other name");
  RunResult r = pack({"-dir", source.string(), "-file", (source / "out.xb").string()});
  EXPECT_EQ(r.status, 0);
  std::string archive = ReadFile(source / "out.xb");
  EXPECT_EQ(r.err, "skipped: out.xb: the archive being written\n"
                   "skipped: sub/other name: the archive being written\n" +
                       summary(1, 5, archive.size(), 2, 0));
  std::string want;
  xbgen::AppendPayloadChunk(want, "file", 0, "bytes");
  xbgen::AppendEndChunk(want, "file");
  EXPECT_EQ(archive, want);
}

struct Trouble {
  const char* name;
  std::vector<std::string> args;  // "@" stands for the scratch directory
  std::string message;            // standard error, "@" as in args
};

// A source that cannot be opened, an archive that cannot be made: status
// 2, one message, and no archive made for a source that is not there.
TEST(Pack, TroubleEndsTheRunWithStatus2) {
  TempDir scratch;
  WriteFile(scratch.path() / "plain", "x");
  fs::create_directories(scratch.path() / "tree");
  std::string sep = (scratch / "x").substr(scratch.str().size(), 1);
  std::vector<Trouble> table = {
      {"missing source", {"-dir", "@" + sep + "missing", "-file", "@" + sep + "a.xb"},
       "open source: open @" + sep + "missing: "},
      {"file as source", {"-dir", "@" + sep + "plain", "-file", "@" + sep + "a.xb"},
       "open source: open @" + sep + "plain: "},
      {"archive in a missing directory",
       {"-dir", "@" + sep + "tree", "-file", "@" + sep + "no" + sep + "a.xb"},
       "open archive: open @" + sep + "no" + sep + "a.xb: "},
      {"archive is a directory", {"-dir", "@" + sep + "tree", "-file", "@" + sep + "tree"},
       "open archive: open @" + sep + "tree: "},
      {"bad payload", {"-payload", "2G"},
       "invalid value 2G for -payload: expected a byte count from 1 to 1G, "
       "with an optional K, M or G\n"},
  };
  auto fill = [&scratch](std::string text) {
    std::size_t at = text.find('@');
    return at == std::string::npos ? text : text.replace(at, 1, scratch.str());
  };
  for (Trouble& row : table) {
    SCOPED_TRACE(row.name);
    for (std::string& arg : row.args) arg = fill(arg);
    std::string message = fill(row.message);
    RunResult r = pack(row.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.substr(0, message.size()), message) << r.err;
    EXPECT_EQ(r.out, "");
  }
  EXPECT_FALSE(fs::exists(scratch.path() / "a.xb"));
}

#ifndef _WIN32
// Links inside and out, a FIFO, a socket and an empty directory: each
// named on its own line and counted, the rest packed, status 0.
TEST(Pack, WhatTheFormatCannotCarryIsNamedAndSkipped) {
  TempDir scratch;
  fs::path source = scratch.path() / "source";
  fs::create_directories(source / "empty dir");
  fs::create_directories(source / "full" / "only a link");
  WriteFile(source / "full" / "kept", "kept");
  fs::create_symlink("kept", source / "full" / "link inside");
  fs::create_symlink("/etc/passwd", source / "link out");
  fs::create_directory_symlink("/etc", source / "full" / "only a link" / "dir link");
  ASSERT_EQ(::mkfifo((source / "fifo").c_str(), 0644), 0);
  int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string socketPath = (source / "socket").string();
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  socketPath.copy(address.sun_path, socketPath.size());
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

  RoundTrip trip = roundTrip(scratch, source);
  ::close(sock);
  const std::string cannot = "; the archive holds regular files only\n";
  EXPECT_EQ(trip.packed.err,
            "skipped: empty dir: an empty directory" + cannot +
                "skipped: fifo: a special file (a FIFO, socket or device)" + cannot +
                "skipped: full/link inside: a symbolic link" + cannot +
                "skipped: full/only a link/dir link: a symbolic link" + cannot +
                "skipped: link out: a symbolic link" + cannot +
                "skipped: socket: a special file (a FIFO, socket or device)" + cannot +
                summary(1, 4, trip.archive.size(), 6, 0));
  EXPECT_EQ(trip.packed.status, 0);
  EXPECT_EQ(treeOf(trip.restore), (std::map<std::string, std::string>{{"full/kept", "kept"}}));
}

// A directory that is the same as one that holds it (a bind mount of the
// tree inside itself, made in a mount namespace of the run's own) is
// named and skipped, instead of walked without end.
TEST(Pack, DirectoryThatHoldsItselfIsSkipped) {
  TempDir scratch;
  fs::path source = scratch.path() / "source";
  fs::create_directories(source / "a" / "loop");
  WriteFile(source / "file", "x");
  std::string archive = scratch / "a.xb";
  RunResult probe = RunBinary("/usr/bin/unshare", {"-m", "true"}, RunOptions().Probe());
  if (probe.status != 0) GTEST_SKIP() << "no mount namespace here: " << probe.err;
  RunResult r = RunBinary(
      "/usr/bin/unshare",
      {"-m", "/bin/sh", "-c", "mount --bind \"$1\" \"$1/a/loop\" && exec \"$2\" -dir \"$1\" -file \"$3\"",
       "sh", source.string(), testing::Companion("tarnwick-pack"), archive});
  if (r.err.starts_with("mount:")) GTEST_SKIP() << r.err;
  EXPECT_EQ(r.status, 0);
  std::string want;
  xbgen::AppendPayloadChunk(want, "file", 0, "x");
  xbgen::AppendEndChunk(want, "file");
  EXPECT_EQ(r.err, "skipped: a/loop: the same directory as one that holds it (a loop in "
                   "the file system)\n" +
                       summary(1, 1, want.size(), 1, 0));
  EXPECT_EQ(ReadFile(archive), want);
}

// Standard output redirected into the tree is the archive too.
TEST(Pack, ArchiveOnStandardOutputInsideTheSourceIsNotPacked) {
  TempDir scratch;
  WriteFile(scratch.path() / "file", "bytes");
  RunResult r = RunBinary("/bin/sh", {"-c", "exec \"$1\" -dir \"$2\" >\"$2/out.xb\"", "sh",
                                      testing::Companion("tarnwick-pack"), scratch.str()});
  EXPECT_EQ(r.status, 0);
  std::string want;
  xbgen::AppendPayloadChunk(want, "file", 0, "bytes");
  xbgen::AppendEndChunk(want, "file");
  EXPECT_EQ(r.err, "skipped: out.xb: the archive being written\n" +
                       summary(1, 5, want.size(), 1, 0));
  EXPECT_EQ(ReadFile(scratch.path() / "out.xb"), want);
}

// A name that steers a terminal reaches standard error escaped.
TEST(Pack, SkippedNamesAreEscapedForTheTerminal) {
  TempDir scratch;
  fs::create_symlink("x", scratch.path() / "\x1b[2Jclear");
  RunResult r = pack({"-dir", scratch.str(), "-file", scratch / "a.xb"});
  EXPECT_EQ(r.err.substr(0, r.err.find('\n')),
            "skipped: \\x1b[2Jclear: a symbolic link; the archive holds regular files only");
}

// What cannot be read is named and skipped: status 1, the rest packed.
// Files whose every read fails (the system fails reads of files; root
// reads a directory of mode 0 anyway), and, for a user who may not
// override modes, a file and a directory whose modes let nobody read them.
TEST(Pack, UnreadableFilesAreNamedAndFailTheRun) {
  struct Unreadable {
    const char* call;  // what deny_call takes away
    std::string messages;
  };
  const Unreadable table[] = {
      {"pread64", "skipped: closed/inside: cannot be read: Input/output error\n"
                  "skipped: secret: cannot be read: Input/output error\n"},
      {"search", "skipped: closed: cannot be read: Permission denied\n"
                 "skipped: secret: cannot be read: Permission denied\n"},
  };
  for (const Unreadable& row : table) {
    SCOPED_TRACE(row.call);
    TempDir scratch;
    fs::path source = scratch.path() / "source";
    fs::create_directories(source / "closed");
    WriteFile(source / "closed" / "inside", "bytes");
    WriteFile(source / "empty", "");
    WriteFile(source / "secret", "secret");
    fs::permissions(source / "secret", fs::perms::none);
    fs::permissions(source / "closed", fs::perms::none);
    std::string archive = scratch / "a.xb";
    RunResult r = RunBinary(DENY_CALL_BIN, {row.call, testing::Companion("tarnwick-pack"),
                                            "-dir", source.string(), "-file", archive});
    EXPECT_EQ(r.status, 1);
    std::string want;
    xbgen::AppendEndChunk(want, "empty");
    EXPECT_EQ(r.err, row.messages + summary(1, 0, want.size(), 0, 2));
    EXPECT_EQ(ReadFile(archive), want);
    fs::permissions(source / "closed", fs::perms::owner_all);
  }
}

// A write of the archive that fails ends the run: status 2, the write
// named, no final line.
TEST(Pack, FailedWriteOfTheArchiveIsTrouble) {
  TempDir scratch;
  WriteFile(scratch.path() / "f", "bytes");
  RunResult r = pack({"-dir", scratch.str()}, RunOptions().Closed(true, false));
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "write archive: write standard output: Broken pipe\n");
}

// A file whose size changes while it is read (another process appends to
// it, or cuts it short, while the packer waits to write): named, status 1,
// and the archive holds what was read, whole, and restores.
TEST(Pack, FileThatChangesWhileReadIsNamed) {
  struct Change {
    const char* name;
    std::size_t sizeAfter;
    std::size_t held;  // the bytes in the archive
  };
  constexpr std::size_t kSize = 1 << 20;
  for (const Change& change : {Change{"grows", kSize + 1000, kSize},
                               Change{"shrinks", 100000, 100000}}) {
    SCOPED_TRACE(change.name);
    TempDir scratch;
    fs::path file = scratch.path() / "source" / "changing";
    fs::create_directories(file.parent_path());
    std::string bytes = pattern(kSize, 5);
    WriteFile(file, bytes);
    // The first write comes once the buffer is full, 64 KiB into the file.
    RunResult r = pack({"-dir", file.parent_path().string(), "-payload", "4K"},
                       RunOptions().HeldStdout(100, [&] {
                         if (change.sizeAfter > kSize) {
                           std::ofstream(file, std::ios::binary | std::ios::app)
                               << std::string(change.sizeAfter - kSize, 'x');
                         } else {
                           fs::resize_file(file, change.sizeAfter);
                         }
                       }));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "changing: changed while read: " + std::to_string(kSize) +
                         " bytes when opened, " + std::to_string(change.sizeAfter) +
                         " after; the archive holds the " + std::to_string(change.held) +
                         " bytes read\n" +
                         summary(1, change.held, r.out.size(), 0, 1));
    std::string archive = scratch / "a.xb";
    WriteFile(archive, r.out);
    fs::path restore = scratch.path() / "restore";
    RunResult restored = RunBinary(testing::BinaryUnderTest("TARNWICK_BIN"),
                                   {"-file", archive, "-dir", restore.string()});
    EXPECT_EQ(restored.status, 0) << restored.err;
    EXPECT_EQ(ReadFile(restore / "changing"), bytes.substr(0, change.held));
  }
}

// A payload buffer that the memory allowed cannot hold is trouble, said
// as the other programs say it.
TEST(Pack, MemoryThatRunsOutIsTrouble) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "sanitizers reserve more address space than the limit";
#endif
  TempDir scratch;
  WriteFile(scratch.path() / "f", "bytes");
  RunResult r = pack({"-dir", scratch.str(), "-file", scratch / "a.xb", "-payload", "1G"},
                     RunOptions().Limited(RLIMIT_AS, 512 << 20, 512 << 20));
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "tarnwick-pack: out of memory\n");
}

// Standard output that is a terminal is refused before anything is read:
// even a source that does not exist is not looked at.
TEST(Pack, TerminalAsStandardOutputIsRefused) {
  RunResult r = pack({"-dir", "/nonexistent"}, RunOptions().TerminalStdout());
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "no archive: standard output is a terminal; name the archive with "
            "-file ARCHIVE or redirect standard output\n");
}
#endif

#ifdef _WIN32
// A link to a directory outside that the host planted (wine shows it as
// a reparse point, as Windows shows a junction): named and skipped, never
// followed, status 0.
TEST(Pack, LinksAreNamedAndSkippedOnWindows) {
  TempDir scratch;
  std::string source = std::string(TARNWICK_HOST_LINKS) + "/pack/out";
  std::string archive = scratch / "a.xb";
  RunResult r = pack({"-dir", source, "-file", archive});
  EXPECT_EQ(r.status, 0) << r.err;
  std::string want;
  xbgen::AppendPayloadChunk(want, "kept", 0, "kept");
  xbgen::AppendEndChunk(want, "kept");
  const std::string cannot = "; the archive holds regular files only\n";
  EXPECT_EQ(r.err, "skipped: link out: a symbolic link" + cannot +
                       summary(1, 4, want.size(), 1, 0));
  EXPECT_EQ(ReadFile(archive), want);
}
#endif

}  // namespace
}  // namespace tarnwick
