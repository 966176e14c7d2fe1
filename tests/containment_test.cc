// What the extractor writes and where: one file is reached by one name
// only, links on disk never carry a write out of the target, only regular
// files are written, and names in messages cannot steer the terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include "tarnwick/files/below.h"
#include "tarnwick/files/io.h"
#include "tarnwick/messages/heads.h"
#include "tarnwick/messages/reasons.h"
#include "tarnwick/pathrules/hostpath.h"
#include "tarnwick/platform/platform.h"
#include "tests/extract_run.h"
#include "tests/temp_dir.h"
#ifdef _WIN32
#include "tarnwick/platform/dir_cache_windows.h"
#include "tarnwick/platform/winsys.h"
#endif

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using testing::EndChunk;
using testing::Extract;
using testing::Extracted;
using testing::PayloadChunk;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// One case: what stands in the scratch directory before the run (the
// target "out" and, beside it, "outside"), the archive, and what the run
// must leave: its message (with "{out}" for the target's path) and the
// contents of files below the scratch directory. A message of "" means
// success. When `tree` is given, it is everything below the target.
struct Row {
  const char* name;
  std::function<void(const fs::path& scratch)> before;
  std::string archive;
  std::string message;
  std::map<std::string, std::string> files;
  std::vector<std::string> tree = {};
};

// Everything below `dir` by its path from there, "/" between names and
// after the name of a directory, in order.
#ifdef _WIN32
// Listed by the system itself in the extended-length form: the library's
// directory iterator stops at the classic limit of 260 characters.
void listInto(const std::wstring& dir, const std::string& prefix,
              std::vector<std::string>& names) {
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW((L"\\\\?\\" + dir + L"\\*").c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    std::wstring name = entry.cFileName;
    if (name == L"." || name == L"..") continue;
    std::string path = prefix + winsys::Utf8FromUtf16(std::u16string(
                                    name.begin(), name.end()));
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      names.push_back(path + "/");
      listInto(dir + L"\\" + name, path + "/", names);
    } else {
      names.push_back(path);
    }
  } while (FindNextFileW(find, &entry));
  FindClose(find);
}

std::vector<std::string> treeOf(const fs::path& dir) {
  std::vector<std::string> names;
  listInto(fs::absolute(dir).wstring(), "", names);
  std::sort(names.begin(), names.end());
  return names;
}
#else
std::vector<std::string> treeOf(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    std::string name = entry.path().lexically_relative(dir).generic_string();
    names.push_back(entry.is_directory() ? name + "/" : name);
  }
  std::sort(names.begin(), names.end());
  return names;
}
#endif

std::string replaceAll(std::string text, const std::string& from,
                       const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Nothing ever lands outside the target: "outside" below `scratch` holds
// precious.txt alone, as it was.
void expectOutsideUnchanged(const fs::path& scratch) {
  EXPECT_EQ(ReadFile(scratch / "outside" / "precious.txt"), "precious");
  EXPECT_EQ(std::distance(fs::directory_iterator(scratch / "outside"),
                          fs::directory_iterator()),
            1);
}

// Runs the row's archive into "out" below `scratch`, which holds
// "outside" beside it, and checks what the row says.
void checkRow(const Row& row, const fs::path& scratch) {
  fs::path out = scratch / "out";
  // A row that succeeds ends its files as a complete archive does.
  Extracted o = Extract(
      row.message.empty() ? testing::WithEndChunks(row.archive) : row.archive,
      out.string());
  EXPECT_EQ(o.message, replaceAll(row.message, "{out}", out.string()));
  EXPECT_EQ(static_cast<bool>(o.err), !row.message.empty());
  for (const auto& [name, contents] : row.files) {
    EXPECT_EQ(ReadFile(scratch / fs::u8path(name)), contents) << name;
  }
  if (!row.tree.empty()) {
    EXPECT_EQ(treeOf(out), row.tree);
  }
  expectOutsideUnchanged(scratch);
}

void runRows(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir scratch;
    fs::create_directories(scratch.path() / "out");
    fs::create_directories(scratch.path() / "outside");
    WriteFile(scratch.path() / "outside" / "precious.txt", "precious");
    if (row.before) row.before(scratch.path());
    checkRow(row, scratch.path());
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
       {{"out/a/b", "hello!"}},
       {"a/", "a/b"}},
#ifdef _WIN32
      {"letter case",
       nullptr,
       hello + PayloadChunk("data/t1.dat", 0, "xy"),
       "OpenFile: {out}\\data\\t1.dat names the same file as Data\\T1.dat",
       {{"out/Data/T1.dat", "hello world"}}},
      {"letter case of a file made after another",
       nullptr,
       PayloadChunk("x", 0, "first") + PayloadChunk("A", 0, "hello") +
           PayloadChunk("a", 0, "xy"),
       "OpenFile: {out}\\a names the same file as A",
       {{"out/x", "first"}, {"out/A", "hello"}}},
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
      // A file that stood there before the run is known by what it is too.
      {"a link to a file that existed",
       [](const fs::path& s) {
         WriteFile(s / "out" / "a", "old");
         fs::create_symlink("a", s / "out" / "l");
       },
       PayloadChunk("a", 0, "hello") + PayloadChunk("l", 0, "xy"),
       "OpenFile: {out}/l names the same file as a",
       {{"out/a", "hello"}}},
      // ... and so is the new file that took the place of one with another
      // name outside.
      {"a link to a file that the run replaced",
       [](const fs::path& s) {
         fs::create_hard_link(s / "outside" / "precious.txt", s / "out" / "a");
         fs::create_symlink("a", s / "out" / "l");
       },
       PayloadChunk("a", 0, "hello") + PayloadChunk("l", 0, "xy"),
       "OpenFile: {out}/l names the same file as a",
       {{"out/a", "hello"}}},
      // The file a second name reaches is named by its own first chunk,
      // not by the run's first file.
      {"a link to a file of the run made after another",
       [](const fs::path& s) { fs::create_symlink("a", s / "out" / "l"); },
       PayloadChunk("x", 0, "first") + PayloadChunk("a", 0, "hello") +
           PayloadChunk("l", 0, "xy"),
       "OpenFile: {out}/l names the same file as a",
       {{"out/x", "first"}, {"out/a", "hello"}}},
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
void setAttributes(const fs::path& file, DWORD attributes) {
  ASSERT_TRUE(SetFileAttributesW(file.c_str(), attributes)) << file;
}

TEST(Containment, WhatTheExtractionReachesOnWindows) {
  std::string deep;
  for (char c = 'a'; c < 'f'; ++c) deep += std::string(60, c) + "/";
  std::vector<std::string> deepTree;
  for (std::size_t end = deep.find('/'); end != std::string::npos;
       end = deep.find('/', end + 1)) {
    deepTree.push_back(deep.substr(0, end + 1));
  }
  deepTree.push_back(deep + "f");
  std::vector<Row> rows = {
      {"nested new directories",
       nullptr,
       PayloadChunk("a/b/c/f", 0, "data"),
       "",
       {{"out/a/b/c/f", "data"}},
       {"a/", "a/b/", "a/b/c/", "a/b/c/f"}},
      {"existing directories",
       [](const fs::path& s) {
         fs::create_directories(s / "out" / "a" / "b");
         WriteFile(s / "out" / "a" / "b" / "keep", "kept");
       },
       PayloadChunk("a/b/f", 0, "new"),
       "",
       {{"out/a/b/f", "new"}, {"out/a/b/keep", "kept"}},
       {"a/", "a/b/", "a/b/f", "a/b/keep"}},
      {"an existing file",
       [](const fs::path& s) { WriteFile(s / "out" / "f", "old contents"); },
       PayloadChunk("f", 0, "new"),
       "",
       {{"out/f", "new"}},
       {"f"}},
      {"a hidden file",
       [](const fs::path& s) {
         WriteFile(s / "out" / "h", "old contents");
         setAttributes(s / "out" / "h", FILE_ATTRIBUTE_HIDDEN);
       },
       PayloadChunk("h", 0, "new"),
       "",
       {{"out/h", "new"}},
       {"h"}},
      {"a relative path longer than 260 characters",
       nullptr,
       PayloadChunk(deep + "f", 0, "deep"),
       "",
       {},
       deepTree},
      {"names that differ only in letter case",
       [](const fs::path& s) { fs::create_directories(s / "out" / "Dir"); },
       PayloadChunk("dir/f", 0, "one") + PayloadChunk("DIR/g", 0, "two"),
       "",
       {{"out/Dir/f", "one"}, {"out/Dir/g", "two"}},
       {"Dir/", "Dir/f", "Dir/g"}},
  };
  runRows(rows);
}

// Writing needs the system to refuse a file with the read-only attribute,
// which it does not do for every user (wine lets root write it).
TEST(Containment, AReadOnlyFileIsRefusedWithTheSystemsReason) {
  TempDir probe;
  fs::path file = probe.path() / "r";
  WriteFile(file, "x");
  setAttributes(file, FILE_ATTRIBUTE_READONLY);
  HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  bool binds = h == INVALID_HANDLE_VALUE;
  if (!binds) CloseHandle(h);
  setAttributes(file, FILE_ATTRIBUTE_NORMAL);
  if (!binds) GTEST_SKIP() << "the read-only attribute does not bind here";
  runRows({
      {"a read-only file",
       [](const fs::path& s) {
         WriteFile(s / "out" / "r", "old contents");
         setAttributes(s / "out" / "r", FILE_ATTRIBUTE_READONLY);
       },
       PayloadChunk("r", 0, "new"),
       "OpenFile: {out}\\r open {out}\\r: Access is denied.",
       {{"out/r", "old contents"}},
       {"r"}},
  });
}

// Links in the target that the host planted before this test
// (plant_links.sh, a fixture of the suite): wine makes no symbolic links,
// junctions or hard links itself, and follows the host's symbolic links
// however it is asked to open them, as a junction swapped in would be
// followed on Windows. Each case is a directory of its own, named by the
// row, with "out" and "outside" in it; the drive Z: shows the host's root.
fs::path planted(const std::string& name) {
  return fs::path(hostpath::Clean(TARNWICK_HOST_LINKS)) / name;
}

// The system's message for an error code as the program shows it: in US
// English, without its line end.
std::string systemMessage(DWORD code) {
  char text[512];
  DWORD n = FormatMessageA(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), text, sizeof text,
      nullptr);
  while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n')) --n;
  return std::string(text, n);
}

TEST(Containment, LinksPlantedByTheHostNeverLeadOutside) {
  std::vector<Row> rows = {
      {"dir-out",
       nullptr,
       PayloadChunk("away/x", 0, "evil"),
       "MkdirAll: {out}\\away\\x mkdir {out}\\away: leads outside the "
       "target directory",
       {}},
      {"links-in",
       nullptr,
       PayloadChunk("in/x", 0, "one") + PayloadChunk("old", 0, "new"),
       "",
       {{"out/real/x", "one"}, {"out/real/old", "new"}}},
      // Where a link ends counts, not how its text is written: an absolute
      // link into the target is followed.
      {"abs-in",
       nullptr,
       PayloadChunk("abs/x", 0, "one"),
       "",
       {{"out/real/x", "one"}}},
      {"file-out",
       nullptr,
       PayloadChunk("f", 0, "evil"),
       "OpenFile: {out}\\f open {out}\\f: leads outside the target directory",
       {}},
      // The system's own reasons; nothing is made where the links point.
      {"dangling-file",
       nullptr,
       EndChunk("n"),
       "OpenFile: {out}\\n open {out}\\n: " +
           systemMessage(ERROR_FILE_NOT_FOUND),
       {}},
      {"dangling-dir",
       nullptr,
       PayloadChunk("nd/x", 0, "evil"),
       "MkdirAll: {out}\\nd\\x mkdir {out}\\nd: " +
           systemMessage(ERROR_PATH_NOT_FOUND),
       {}},
      {"loop",
       nullptr,
       PayloadChunk("loop/x", 0, "data"),
       "MkdirAll: {out}\\loop\\x mkdir {out}\\loop: " +
           systemMessage(ERROR_CANT_RESOLVE_FILENAME),
       {}},
      // A hard link to precious.txt: the name gets the archive's bytes in
      // a file of its own.
      {"hard-archive",
       nullptr,
       PayloadChunk("h", 0, "new"),
       "",
       {{"out/h", "new"}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    checkRow(row, planted(row.name));
  }
}

// A hard link to a file outside: the open tells of the second name, and
// the name is replaced by a new file instead of the shared one being
// written (what the extractor does with a file of more than one name).
TEST(Containment, AHardLinkPlantedByTheHostIsReplacedNotWritten) {
  fs::path top = planted("hard");
  std::string out = (top / "out").string();
  std::string path = hostpath::Join(out, "hard");
  platform::TargetDir target;
  ASSERT_FALSE(files::OpenTarget(out, target));
  files::OpenedFile opened;
  ASSERT_FALSE(files::OpenForWriting(target, "hard", path, opened));
  EXPECT_FALSE(opened.created);
  EXPECT_EQ(opened.links, 2u);
  platform::FileHandle precious;
  ASSERT_FALSE(files::OpenInput(
      (top / "outside" / "precious.txt").string(), precious));
  platform::FileId viaLink;
  platform::FileId viaOutside;
  EXPECT_TRUE(platform::Identify(opened.handle, viaLink));
  EXPECT_TRUE(platform::Identify(precious, viaOutside));
  EXPECT_EQ(viaLink, viaOutside);
  EXPECT_EQ(viaLink, opened.id);
  EXPECT_FALSE(files::Close(precious, "precious.txt"));
  EXPECT_FALSE(files::Close(opened.handle, path));

  files::OpenedFile fresh;
  ASSERT_FALSE(files::ReplaceBelow(target, "hard", path, fresh));
  EXPECT_TRUE(fresh.created);
  EXPECT_EQ(fresh.links, 1u);
  platform::FileId replaced;
  EXPECT_TRUE(platform::Identify(fresh.handle, replaced));
  EXPECT_NE(replaced, viaOutside);
  EXPECT_FALSE(files::Write(fresh.handle, path, "new", 3));
  EXPECT_FALSE(files::Close(fresh.handle, path));
  platform::CloseTargetDir(target);
  EXPECT_EQ(ReadFile(top / "out" / "hard"), "new");
  expectOutsideUnchanged(top);
}

TEST(Identity, NamesThatWindowsRewritesAreRefused) {
  struct Case {
    std::string path;
    std::string reason;
  } cases[] = {
      {"t2.dat.", reasons::kDotOrBlank},     {"t3 ", reasons::kDotOrBlank},
      {"d./f", reasons::kDotOrBlank},        {"db/conout$", reasons::kDevice},
      {"CONIN$.txt", reasons::kDevice},      {"COM\xC2\xB9", reasons::kDevice},
      {"lpt\xC2\xB3.log", reasons::kDevice},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    TempDir scratch;
    std::string out = scratch / "out";
    Extracted o = Extract(
        PayloadChunk("t2.dat", 0, "hello") + PayloadChunk(c.path, 0, "xy"),
        out);
    EXPECT_EQ(o.message,
              heads::kOpenFile + hostpath::Join(out, c.path) + " " + c.reason);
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
      // An absolute link is never followed, even where it names a place
      // inside the target; the refusal says so.
      {"an absolute link into the target",
       [](const fs::path& s) {
         fs::create_directories(s / "out" / "real");
         fs::create_directory_symlink(fs::canonical(s) / "out" / "real",
                                      s / "out" / "abs");
       },
       PayloadChunk("abs/x", 0, "kept out"),
       "MkdirAll: {out}/abs/x mkdir {out}/abs: is reached through an "
       "absolute link",
       {}},
      {"an absolute file link into the target",
       [](const fs::path& s) {
         WriteFile(s / "out" / "real.txt", "old contents");
         fs::create_symlink(fs::canonical(s) / "out" / "real.txt",
                            s / "out" / "f");
       },
       PayloadChunk("f", 0, "new"),
       "OpenFile: {out}/f open {out}/f: is reached through an absolute link",
       {{"out/real.txt", "old contents"}}},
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
  Extracted o = Extract(PayloadChunk("a/b", 0, "data") + EndChunk("a/b"),
                        scratch / "chosen");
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
    Extracted o = Extract(PayloadChunk(name, 0, "data"), out.string());
    std::string want = heads::kOpenFile;
    want.append(file).append(" open ").append(file).append(
        ": is not a regular file");
    EXPECT_EQ(o.message, want);
  }
  ::close(sock);
}
#endif

// More directories than a run holds open on Windows, each visited again
// after all the others: new files in directories let go, and in their
// parents, land where their paths say.
TEST(Containment, MoreDirectoriesThanAreHeldOpen) {
  constexpr int kDirectories = 48;
#ifdef _WIN32
  static_assert(kDirectories > platform::below::DirCache::kCapacity);
#endif
  Row row{"more directories than are held open", nullptr, "", "", {}};
  auto name = [](int i, const char* file) {
    return "d" + std::to_string(i) + "/" + file;
  };
  // Opened one after the other and left open, then two more files in each
  // in the same order, then the first files completed; only then a file in
  // each parent.
  for (int i = 0; i < kDirectories; ++i) {
    row.archive += PayloadChunk(name(i, "e/f"), 0, "f" + std::to_string(i));
  }
  for (int i = 0; i < kDirectories; ++i) {
    row.archive += PayloadChunk(name(i, "e/g"), 0, "g" + std::to_string(i)) +
                   EndChunk(name(i, "e/g")) +
                   PayloadChunk(name(i, "e/h"), 0, "h" + std::to_string(i)) +
                   EndChunk(name(i, "e/h"));
  }
  for (int i = 0; i < kDirectories; ++i) {
    row.archive += PayloadChunk(name(i, "e/f"), 3, "+") +
                   EndChunk(name(i, "e/f"));
  }
  for (int i = 0; i < kDirectories; ++i) {
    row.archive += PayloadChunk(name(i, "top"), 0, "t" + std::to_string(i)) +
                   EndChunk(name(i, "top"));
  }
  for (int i = 0; i < kDirectories; ++i) {
    std::string n = std::to_string(i);
    std::string f = "f" + n;
    f.resize(3, '\0');
    row.files["out/" + name(i, "e/f")] = f + "+";
    row.files["out/" + name(i, "e/g")] = "g" + n;
    row.files["out/" + name(i, "e/h")] = "h" + n;
    row.files["out/" + name(i, "top")] = "t" + n;
    for (const char* entry : {"", "e/", "e/f", "e/g", "e/h", "top"}) {
      row.tree.push_back(name(i, entry));
    }
  }
  std::sort(row.tree.begin(), row.tree.end());
  runRows({row});
}

TEST(Messages, ControlCharactersInNamesAreEscaped) {
  TempDir scratch;
  std::string out = scratch / "out";
  // An absolute path is refused; its name comes back in the message.
  Extracted o =
      Extract(PayloadChunk(sep("/\x1b[2J\r\xC2\x9B\x9B\xC3\xA9"), 0, "x"), out);
  EXPECT_EQ(o.message, heads::kOpenFile + hostpath::Join(out, "") + sep("/") +
                           "\\x1b[2J\\x0d\\xc2\\x9b\\x9b\xC3\xA9 is an "
                           "absolute path");
}

}  // namespace
}  // namespace tarnwick
