// What the extractor writes and where: one file is reached by one name
// only, links on disk never carry a write out of the target, only regular
// files are written, and names in messages cannot steer the terminal.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include "extract_run.h"
#include "hostpath.h"
#include "platform.h"
#include "temp_dir.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using testing::EndChunk;
using testing::Extract;
using testing::Outcome;
using testing::PayloadChunk;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// One case: what stands in the scratch directory before the run (the
// target "out" and, beside it, "outside"), the archive, and what the run
// must leave: its message (with "{out}" for the target's path) and the
// contents of files below the scratch directory. A message of "" means
// success.
struct Row {
  const char* name;
  std::function<void(const fs::path& scratch)> before;
  std::string archive;
  std::string message;
  std::map<std::string, std::string> files;
};

std::string replaceAll(std::string text, const std::string& from,
                       const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

void runRows(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir scratch;
    fs::path out = scratch.path() / "out";
    fs::create_directories(out);
    fs::create_directories(scratch.path() / "outside");
    WriteFile(scratch.path() / "outside" / "precious.txt", "precious");
    if (row.before) row.before(scratch.path());

    Outcome o = Extract(row.archive, out.string());
    EXPECT_EQ(o.message, replaceAll(row.message, "{out}", out.string()));
    EXPECT_EQ(static_cast<bool>(o.err), !row.message.empty());
    for (const auto& [name, contents] : row.files) {
      EXPECT_EQ(ReadFile(scratch.path() / fs::u8path(name)), contents) << name;
    }
    // Nothing ever lands outside the target.
    EXPECT_EQ(ReadFile(scratch.path() / "outside" / "precious.txt"),
              "precious");
    EXPECT_EQ(std::distance(fs::directory_iterator(scratch.path() / "outside"),
                            fs::directory_iterator()),
              1);
  }
}

std::string sep(const std::string& path) {
#ifdef _WIN32
  return replaceAll(path, "/", "\\");
#else
  return path;
#endif
}

TEST(Identity, OneFileIsReachedByOneNameOnly) {
  std::string hello = PayloadChunk("Data/T1.dat", 0, "hello world");
  std::vector<Row> rows = {
      // A file with other names is replaced, not emptied: the other names,
      // wherever they are, keep their bytes.
      {"a hard link to a file outside",
       [](const fs::path& s) {
         fs::create_hard_link(s / "outside" / "precious.txt", s / "out" / "h");
       },
       PayloadChunk("h", 0, "EVIL"),
       "",
       {{"out/h", "EVIL"}}},
      {"a hard link between two names that the archive both names",
       [](const fs::path& s) {
         WriteFile(s / "out" / "a", "old contents");
         fs::create_hard_link(s / "out" / "a", s / "out" / "b");
       },
       PayloadChunk("a", 0, "hello") + PayloadChunk("b", 0, "xy"),
       "",
       {{"out/a", "hello"}, {"out/b", "xy"}}},
      {"a hard link into a snapshot",
       [](const fs::path& s) {
         fs::create_directories(s / "out" / "d");
         fs::create_directories(s / "snapshot" / "d");
         WriteFile(s / "out" / "d" / "f", "old contents");
         fs::create_hard_link(s / "out" / "d" / "f",
                              s / "snapshot" / "d" / "f");
       },
       PayloadChunk("d/f", 0, "new"),
       "",
       {{"out/d/f", "new"}, {"snapshot/d/f", "old contents"}}},
      {"lexical spellings share one entry",
       nullptr,
       PayloadChunk("a/b", 0, "hello") + PayloadChunk("./a//b", 5, "!"),
       "",
       {{"out/a/b", "hello!"}}},
#ifdef _WIN32
      {"letter case",
       nullptr,
       hello + PayloadChunk("data/t1.dat", 0, "xy"),
       "OpenFile: {out}\\data\\t1.dat names the same file as Data\\T1.dat",
       {{"out/Data/T1.dat", "hello world"}}},
      {"letter case beyond ASCII",
       nullptr,
       PayloadChunk("\xC3\x84rger", 0, "first") +
           PayloadChunk("\xC3\xA4rger", 0, "xy"),
       "OpenFile: {out}\\\xC3\xA4rger names the same file as \xC3\x84rger",
       {{"out/\xC3\x84rger", "first"}}},
      {"invalid UTF-8 that becomes one name",
       nullptr,
       PayloadChunk("f\xFF", 0, "first") + PayloadChunk("f\xFE", 0, "xy"),
       "OpenFile: {out}\\f\\xfe names the same file as f\\xff",
       {{"out/f\xEF\xBF\xBD", "first"}}},
      {"a file that existed, then another spelling",
       [](const fs::path& s) { WriteFile(s / "out" / "Old.txt", "old"); },
       PayloadChunk("old.txt", 0, "new") + PayloadChunk("OLD.TXT", 0, "xy"),
       "OpenFile: {out}\\OLD.TXT names the same file as old.txt",
       {{"out/Old.txt", "new"}}},
#else
      {"a link to a file of the run",
       [](const fs::path& s) { fs::create_symlink("f", s / "out" / "link"); },
       PayloadChunk("f", 0, "hello world") + PayloadChunk("link", 0, "xy"),
       "OpenFile: {out}/link names the same file as f",
       {{"out/f", "hello world"}}},
      {"a link to a directory of the run",
       [](const fs::path& s) {
         fs::create_directories(s / "out" / "d");
         fs::create_directory_symlink("d", s / "out" / "d2");
       },
       PayloadChunk("d/f", 0, "one") + PayloadChunk("d2/f", 0, "two"),
       "OpenFile: {out}/d2/f names the same file as d/f",
       {{"out/d/f", "one"}}},
      {"letter case is a name of its own here",
       nullptr,
       hello + PayloadChunk("data/t1.dat", 0, "xy"),
       "",
       {{"out/Data/T1.dat", "hello world"}, {"out/data/t1.dat", "xy"}}},
#endif
  };
  runRows(rows);
}

#ifdef _WIN32
TEST(Identity, NamesThatWindowsRewritesAreRefused) {
  struct Case {
    std::string path;
    std::string reason;
  } cases[] = {
      {"t2.dat.", "ends in a dot or blank"},
      {"t3 ", "ends in a dot or blank"},
      {"d./f", "ends in a dot or blank"},
      {"db/conout$", "names a device"},
      {"CONIN$.txt", "names a device"},
      {"COM\xC2\xB9", "names a device"},
      {"lpt\xC2\xB3.log", "names a device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    TempDir scratch;
    std::string out = scratch / "out";
    Outcome o = Extract(PayloadChunk("t2.dat", 0, "hello") +
                            PayloadChunk(c.path, 0, "xy"),
                        out);
    EXPECT_EQ(o.message,
              "OpenFile: " + hostpath::Join(out, c.path) + " " + c.reason);
    EXPECT_EQ(ReadFile(fs::path(out) / "t2.dat"), "hello");
  }
}
#else
TEST(Containment, LinksOnDiskNeverLeadOutside) {
  auto link = [](const char* target, const char* at) {
    return [=](const fs::path& s) { fs::create_symlink(target, s / "out" / at); };
  };
  std::vector<Row> rows = {
      {"a directory link leading out",
       link("../outside", "a"),
       PayloadChunk("a/x", 0, "evil"),
       "MkdirAll: {out}/a/x mkdir {out}/a: leads outside the target directory",
       {}},
      {"a link leading out, deep down",
       link("../../../outside", "d"),
       PayloadChunk("keep/x", 0, "kept") + PayloadChunk("d/e/f", 0, "evil"),
       "MkdirAll: {out}/d/e/f mkdir {out}/d: leads outside the target "
       "directory",
       {{"out/keep/x", "kept"}}},
      {"an absolute link",
       [](const fs::path& s) {
         fs::create_directory_symlink(s / "outside", s / "out" / "abs");
       },
       PayloadChunk("abs/x", 0, "evil"),
       "MkdirAll: {out}/abs/x mkdir {out}/abs: leads outside the target "
       "directory",
       {}},
      {"a file link leading out",
       [](const fs::path& s) {
         fs::create_directories(s / "out" / "d000");
         fs::create_symlink("../../outside/precious.txt",
                            s / "out" / "d000" / "f00000");
       },
       PayloadChunk("d000/f00000", 0, "evil"),
       "OpenFile: {out}/d000/f00000 open {out}/d000/f00000: leads outside "
       "the target directory",
       {}},
      {"a dangling link leading out",
       link("../outside/new", "n"),
       EndChunk("n"),
       "OpenFile: {out}/n open {out}/n: leads outside the target directory",
       {}},
      {"links that stay inside are followed",
       [](const fs::path& s) {
         fs::create_directories(s / "out" / "real");
         fs::create_directory_symlink("real", s / "out" / "in");
         WriteFile(s / "out" / "real" / "old", "old contents");
         fs::create_symlink("real/old", s / "out" / "old");
       },
       PayloadChunk("in/x", 0, "one") + PayloadChunk("old", 0, "new"),
       "",
       {{"out/real/x", "one"}, {"out/real/old", "new"}}},
      // Resolution may not pass outside, even on its way back in.
      {"a link that climbs out and back",
       link("../out", "round"),
       PayloadChunk("round/y", 0, "two"),
       "MkdirAll: {out}/round/y mkdir {out}/round: leads outside the target "
       "directory",
       {}},
  };
  runRows(rows);
}

TEST(Containment, TheTargetItselfMayBeALink) {
  TempDir scratch;
  fs::create_directories(scratch.path() / "real");
  fs::create_directory_symlink("real", scratch.path() / "chosen");
  Outcome o = Extract(PayloadChunk("a/b", 0, "data"), scratch / "chosen");
  EXPECT_EQ(o.message, "");
  EXPECT_EQ(ReadFile(scratch.path() / "real" / "a" / "b"), "data");
}

TEST(Containment, OnlyRegularFilesAreWritten) {
  TempDir scratch;
  fs::path out = scratch.path() / "out";
  fs::create_directories(out);
  ASSERT_EQ(::mkfifo((out / "fifo").c_str(), 0644), 0);
  int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::string sockPath = (out / "sock").string();
  ASSERT_LT(sockPath.size(), sizeof addr.sun_path);
  sockPath.copy(addr.sun_path, sockPath.size());
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // A character device where the system lets us make one.
  bool device = ::mknod((out / "null").c_str(), S_IFCHR | 0666,
                        makedev(1, 3)) == 0;
  std::vector<std::string> names = {"fifo", "sock"};
  if (device) names.emplace_back("null");
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    std::string file = scratch / ("out/" + name);
    Outcome o = Extract(PayloadChunk(name, 0, "data"), out.string());
    std::string want = "OpenFile: ";
    want.append(file).append(" open ").append(file).append(
        ": is not a regular file");
    EXPECT_EQ(o.message, want);
  }
  ::close(sock);
}
#endif

TEST(Messages, ControlCharactersInNamesAreEscaped) {
  TempDir scratch;
  std::string out = scratch / "out";
  // An absolute path is refused; its name comes back in the message.
  Outcome o = Extract(
      PayloadChunk(sep("/\x1b[2J\r\xC2\x9B\x9B\xC3\xA9"), 0, "x"), out);
  EXPECT_EQ(o.message, "OpenFile: " + hostpath::Join(out, "") + sep("/") +
                           "\\x1b[2J\\x0d\\xc2\\x9b\\x9b\xC3\xA9 is an "
                           "absolute path");
}

}  // namespace
}  // namespace tarnwick
