// The Windows platform layer against the real system (or wine): separators,
// refused chunk paths, UTF-16 conversion, long paths, reasons, sizes,
// standard streams and the exit status.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tarnwick/files/below.h"
#include "tarnwick/files/io.h"
#include "tarnwick/extract/extract.h"
#include "tarnwick/extract/mkdir_all.h"
#include "tarnwick/messages/heads.h"
#include "tarnwick/messages/reasons.h"
#include "tarnwick/pathrules/hostpath.h"
#include "tarnwick/platform/below_windows.h"
#include "tarnwick/platform/dir_cache_windows.h"
#include "tarnwick/platform/platform.h"
#include "tarnwick/platform/winsys.h"
#include "tests/extract_run.h"
#include "tests/run_binary.h"
#include "tests/temp_dir.h"
#include "xbgen/encode.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using testing::Extract;
using testing::Extracted;
using testing::ReadFile;
using testing::RunBinary;
using testing::RunOptions;
using testing::Stdin;
using testing::TempDir;
using testing::WriteFile;

std::string payload(const std::string& path, const std::string& bytes) {
  return testing::PayloadChunk(path, 0, bytes);
}

// Everything in a file, read through the platform layer.
std::string readThroughPlatform(const std::string& path) {
  platform::FileHandle file;
  if (Error err = files::OpenInput(path, file)) {
    ADD_FAILURE() << err.Text();
    return "";
  }
  platform::InputStream in(file);
  std::string out;
  char buf[4096];
  for (;;) {
    ReadResult r = in.Read(buf, sizeof buf);
    out.append(buf, r.n);
    if (r.status != ReadResult::kOk) break;
  }
  EXPECT_FALSE(files::Close(file, path));
  return out;
}

std::wstring wide(const std::string& utf8) {
  std::u16string utf16 = winsys::Utf16FromUtf8(utf8);
  return std::wstring(utf16.begin(), utf16.end());
}

class WindowsPlatform : public ::testing::Test {
 protected:
  std::string target() const { return dir_ / "out"; }
  bool nothingBelowTarget() const { return fs::is_empty(target()); }

  TempDir dir_;
};

TEST_F(WindowsPlatform, ChunkPathSeparatorsBecomeBackslashes) {
  Extracted o = Extract(
      payload("a/b/c", "abc") + payload("d/e/", "de") + payload("a/b/c/x", "x"),
      target());
  EXPECT_EQ(ReadFile(fs::path(target()) / "a" / "b" / "c"), "abc");
  EXPECT_EQ(ReadFile(fs::path(target()) / "d" / "e"), "de");
  EXPECT_EQ(o.err.Text(), "mkdir " + target() + "\\a\\b\\c: " +
                              platform::NotADirectoryReason());
  EXPECT_EQ(o.message,
            heads::kMkdirAll + target() + "\\a\\b\\c\\x " + o.err.Text());
}

TEST_F(WindowsPlatform, VolumeNamesAndRootsAreRefused) {
  fs::create_directories(target());
  const char* paths[] = {"C:x",  "c:\\x", "C:",     "\\\\srv\\share\\x",
                         "//srv/share/x", "\\x", "/x", "..\\x",
                         "a\\..\\..\\x"};
  for (const char* path : paths) {
    SCOPED_TRACE(path);
    Extracted o = Extract(payload(path, "evil"), target());
    ASSERT_TRUE(o.err);
    EXPECT_EQ(o.message, heads::kOpenFile + hostpath::Join(target(), path) +
                             " " + o.err.Text());
    EXPECT_TRUE(nothingBelowTarget());
    EXPECT_FALSE(fs::exists(dir_ / "x"));
  }
}

TEST_F(WindowsPlatform, PathsReachTheSystemAsUtf16) {
  Extracted o = Extract(testing::WithEndChunks(
                            payload("caf\xC3\xA9", "1") +
                            payload("bad\xFF"
                                    "name",
                                    "2") +
                            payload("\xF0\x9F\x98\x80", "3")),
                        target());
  ASSERT_FALSE(o.err) << o.message;
  fs::path out = target();
  EXPECT_EQ(ReadFile(out / L"caf\u00E9"), "1");
  EXPECT_EQ(ReadFile(out / L"bad\uFFFDname"), "2");
  EXPECT_EQ(ReadFile(out / L"\U0001F600"), "3");
}

// A short (8.3) name reaches the file of its long name: the second name
// is refused before the file is emptied again.
TEST_F(WindowsPlatform, ShortNameOfAFileOfTheRunIsRefused) {
  fs::create_directories(target());
  fs::path longName = fs::path(target()) / "longfilename.txt";
  WriteFile(longName, "old");
  wchar_t buf[MAX_PATH];
  DWORD n = GetShortPathNameW(longName.c_str(), buf, MAX_PATH);
  ASSERT_GT(n, 0u);
  std::string shortName = fs::path(buf).filename().string();
  ASSERT_NE(shortName, "longfilename.txt");
  Extracted o = Extract(
      payload("longfilename.txt", "hello world") + payload(shortName, "xy"),
      target());
  EXPECT_EQ(o.message, heads::kOpenFile + target() + "\\" + shortName +
                           " names the same file as longfilename.txt");
  EXPECT_EQ(ReadFile(longName), "hello world");
}

// A symbolic link in the target that leads outside it is not followed;
// one that stays inside is.
TEST_F(WindowsPlatform, LinksLeadingOutsideAreRefused) {
  fs::path out = target();
  fs::path outside = dir_.path() / "outside";
  fs::create_directories(out / "real");
  fs::create_directories(outside);
  constexpr DWORD kDirectoryLink =
      SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
  // Wine answers success and makes no link.
  if (!CreateSymbolicLinkW((out / "away").c_str(), outside.c_str(),
                           kDirectoryLink) ||
      GetFileAttributesW((out / "away").c_str()) == INVALID_FILE_ATTRIBUTES) {
    GTEST_SKIP() << "no symbolic links here";
  }
  ASSERT_TRUE(CreateSymbolicLinkW((out / "in").c_str(), L"real",
                                  kDirectoryLink));
  Extracted o =
      Extract(payload("in/x", "inside") + payload("away/x", "evil"), target());
  EXPECT_EQ(o.message, heads::kMkdirAll + target() + "\\away\\x mkdir " +
                           target() +
                           "\\away: leads outside the target "
                           "directory");
  EXPECT_EQ(ReadFile(out / "real" / "x"), "inside");
  EXPECT_TRUE(fs::is_empty(outside));
}

// A name opened relative to a directory's handle is looked up in that
// directory, wherever it has gone since the handle was opened, and not at
// the path that named it: a directory put in its old place gets nothing.
TEST_F(WindowsPlatform, RelativeOpenFollowsTheParentsHandle) {
  fs::path out = target();
  fs::create_directories(out / "parent");
  HANDLE top = CreateFileW(out.c_str(), FILE_TRAVERSE, 0, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  ASSERT_NE(top, INVALID_HANDLE_VALUE);
  HANDLE parent;
  ASSERT_EQ(platform::below::OpenAt(top, L"parent", FILE_TRAVERSE, FILE_OPEN,
                                    FILE_DIRECTORY_FILE, FILE_SHARE_DELETE,
                                    parent),
            0u);
  ASSERT_TRUE(MoveFileW((out / "parent").c_str(), (out / "moved").c_str()));
  fs::create_directories(out / "parent");
  HANDLE child;
  bool created = false;
  EXPECT_EQ(platform::below::OpenAt(parent, L"child", GENERIC_WRITE,
                                    FILE_CREATE, FILE_NON_DIRECTORY_FILE,
                                    FILE_SHARE_READ, child, &created),
            0u);
  EXPECT_TRUE(created);
  CloseHandle(child);
  CloseHandle(parent);
  CloseHandle(top);
  EXPECT_TRUE(fs::exists(out / "moved" / "child"));
  EXPECT_TRUE(fs::is_empty(out / "parent"));
}

// Directories held open below a scratch target, as a run holds them.
class HeldDirectories : public ::testing::Test {
 protected:
  HeldDirectories() {
    fs::create_directories(target_);
    std::wstring resolved;
    top_ = CreateFileW(target_.c_str(), FILE_TRAVERSE | FILE_READ_ATTRIBUTES,
                       platform::below::kShareAll, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    EXPECT_NE(top_, INVALID_HANDLE_VALUE);
    EXPECT_EQ(platform::below::Resolved(top_, resolved), 0u);
    dirs_ = std::make_unique<platform::below::DirCache>(
        platform::below::Root{top_, resolved});
  }
  ~HeldDirectories() override {
    dirs_.reset();
    CloseHandle(top_);
  }

  // Opens (and with `create` makes) the directories of `rel` but its
  // last `skip` elements through the cache; the handle handed to the step.
  HANDLE open(const std::string& rel, std::size_t skip = 0,
              bool create = true) {
    std::vector<std::wstring> elements = platform::below::Elements(rel);
    std::size_t n = elements.size() - skip;
    for (std::size_t k = 1; create && k < n; ++k) {
      EXPECT_EQ(dirs_->With(rel, elements, k, true,
                            [](HANDLE) { return DWORD{0}; }),
                0u);
    }
    HANDLE seen = INVALID_HANDLE_VALUE;
    EXPECT_EQ(dirs_->With(rel, elements, n, create,
                          [&seen](HANDLE h) {
                            seen = h;
                            return DWORD{0};
                          }),
              0u)
        << rel;
    return seen;
  }

  // What the system says to renaming `from` below the target to `to`.
  DWORD renameBelow(const std::string& from, const std::string& to) {
    return MoveFileW((target_ / from).c_str(), (target_ / to).c_str())
               ? 0
               : GetLastError();
  }

  TempDir dir_;
  fs::path target_ = dir_.path() / "out";
  HANDLE top_ = INVALID_HANDLE_VALUE;
  std::unique_ptr<platform::below::DirCache> dirs_;
};

// However many directories are visited, no more than the bound are held
// open, as the system sees it: those used last; the others can be renamed.
// Once the cache has gone, all can.
TEST_F(HeldDirectories, NoMoreThanTheBoundAreHeld) {
  constexpr std::size_t kMore = platform::below::DirCache::kCapacity + 8;
  auto name = [](std::size_t i) { return "d" + std::to_string(i); };
  for (int round = 0; round < 2; ++round) {
    for (std::size_t i = 0; i < kMore; ++i) {
      open(name(i));
      EXPECT_LE(dirs_->Held(), platform::below::DirCache::kCapacity);
    }
  }
  // Renamed there and back: those that refuse are held.
  auto held = [&] {
    std::vector<std::size_t> refused;
    for (std::size_t i = 0; i < kMore; ++i) {
      DWORD err = renameBelow(name(i), "x");
      if (err == 0) {
        EXPECT_EQ(renameBelow("x", name(i)), 0u);
      } else {
        EXPECT_EQ(err, DWORD{ERROR_SHARING_VIOLATION});
        refused.push_back(i);
      }
    }
    return refused;
  };
  // The first directories again, in another order, after the others.
  for (std::size_t i : {2, 0, 1}) open(name(i));
  std::vector<std::size_t> usedLast = {0, 1, 2};
  for (std::size_t i = kMore - platform::below::DirCache::kCapacity + 3;
       i < kMore; ++i) {
    usedLast.push_back(i);
  }
  EXPECT_EQ(held(), usedLast);
  dirs_.reset();
  EXPECT_EQ(held(), std::vector<std::size_t>());
}

// A directory held is used again as it is; one passed through on the way
// to files goes at the end of the last file below it, one that files were
// opened in stays.
TEST_F(HeldDirectories, DirectoriesPassedThroughGoWithTheirLastFile) {
  HANDLE parent = open("a\\b\\f", 1);
  EXPECT_EQ(open("a\\b\\g", 1), parent);
  EXPECT_EQ(dirs_->Held(), 2u);
  dirs_->FileOpened("a\\b\\f");
  dirs_->FileOpened("a\\b\\g");
  dirs_->FileClosed("a\\b\\f");
  EXPECT_EQ(dirs_->Held(), 2u);
  dirs_->FileClosed("a\\b\\g");
  EXPECT_EQ(dirs_->Held(), 1u);
  EXPECT_EQ(open("a\\b\\h", 1), parent);
}

// A walk of several directories holds each under its own path: each is
// found again, and a name opened through it lands in it.
TEST_F(HeldDirectories, EachDirectoryOfAWalkIsHeldUnderItsPath) {
  fs::create_directories(target_ / "a" / "b" / "c");
  open("a\\b\\c", 0, false);
  EXPECT_EQ(dirs_->Held(), 3u);
  for (const std::string& rel :
       std::vector<std::string>{"a", "a\\b", "a\\b\\c"}) {
    std::vector<std::wstring> elements = platform::below::Elements(rel);
    EXPECT_EQ(dirs_->With(rel, elements, elements.size(), false,
                          [](HANDLE dir) {
                            HANDLE file;
                            DWORD err = platform::below::OpenAt(
                                dir, L"here", GENERIC_WRITE, FILE_CREATE,
                                FILE_NON_DIRECTORY_FILE, 0, file);
                            if (err == 0) CloseHandle(file);
                            return err;
                          }),
              0u);
    EXPECT_TRUE(fs::exists(target_ / fs::path(rel) / "here")) << rel;
  }
  EXPECT_EQ(dirs_->Held(), 3u);
}

// While a directory is held, nobody can rename it or remove it; once the
// cache lets it go, it can be renamed.
TEST_F(HeldDirectories, HeldDirectoriesCannotBeMovedAway) {
  open("a\\b");
  EXPECT_EQ(renameBelow("a\\b", "moved"), DWORD{ERROR_SHARING_VIOLATION});
  EXPECT_EQ(renameBelow("a", "moved"), DWORD{ERROR_SHARING_VIOLATION});
  EXPECT_FALSE(RemoveDirectoryW((target_ / "a" / "b").c_str()));
  dirs_.reset();
  EXPECT_EQ(renameBelow("a", "moved"), 0u);
}

// A step that fails through the handle held is done again through the
// walk from the target, with a handle of its own that is closed after;
// the one held goes, and the next use opens the directory afresh.
TEST_F(HeldDirectories, AFailureThroughAHeldHandleFallsBackToTheWalk) {
  HANDLE held = open("d");
  std::vector<HANDLE> tried;
  std::vector<std::wstring> elements = platform::below::Elements("d");
  EXPECT_EQ(dirs_->With("d", elements, 1, false,
                        [&tried](HANDLE h) {
                          tried.push_back(h);
                          return tried.size() == 1 ? DWORD{ERROR_ACCESS_DENIED}
                                                   : DWORD{0};
                        }),
            0u);
  ASSERT_EQ(tried.size(), 2u);
  EXPECT_EQ(tried[0], held);
  EXPECT_EQ(dirs_->Held(), 0u);
  EXPECT_EQ(renameBelow("d", "x"), 0u);
  EXPECT_EQ(renameBelow("x", "d"), 0u);
  // A failure of the walk as well is the result.
  tried.clear();
  EXPECT_EQ(dirs_->With("d", elements, 1, false,
                        [&tried](HANDLE h) {
                          tried.push_back(h);
                          return DWORD{ERROR_ACCESS_DENIED};
                        }),
            DWORD{ERROR_ACCESS_DENIED});
  EXPECT_EQ(tried.size(), 2u);
  // A directory that the cache cannot hold is reached by the walk.
  fs::create_directories(target_ / "e");
  HANDLE other = CreateFileW((target_ / "e").c_str(), DELETE,
                             platform::below::kShareAll, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                             nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  EXPECT_NE(open("e", 0, false), INVALID_HANDLE_VALUE);
  EXPECT_EQ(dirs_->Held(), 0u);
  CloseHandle(other);
}

// Another process that renames a directory which the run writes into,
// between two chunks of a pipe, is refused; the run's tree comes out whole.
TEST_F(WindowsPlatform, DirectoriesOfTheRunCannotBeRenamedByOthers) {
  const std::string bin = testing::BinaryUnderTest("TARNWICK_BIN");
  fs::path out = target();
  std::string first = payload("a/b/f", "written ");
  std::string second =
      testing::PayloadChunk("a/b/f", 8, "in two") + testing::EndChunk("a/b/f");
  std::vector<std::pair<std::string, int>> refused;
  auto tryRenames = [&](std::size_t) {
    for (int i = 0; i < 1000 && !fs::exists(out / "a" / "b" / "f"); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    for (const char* dir : {"a\\b", "a"}) {
      refused.emplace_back(
          dir, RunBinary(RENAME_DIR_BIN, {(out / dir).string(),
                                          (out / "moved").string()})
                   .status);
    }
  };
  testing::RunResult r =
      RunBinary(bin, {"-dir", out.string()},
                RunOptions().Input(Stdin::Steps({first, second}, tryRenames)));
  EXPECT_EQ(r.status, 0) << r.err;
  const std::vector<std::pair<std::string, int>> sharingViolations = {
      {"a\\b", ERROR_SHARING_VIOLATION}, {"a", ERROR_SHARING_VIOLATION}};
  EXPECT_EQ(refused, sharingViolations);
  EXPECT_EQ(ReadFile(out / "a" / "b" / "f"), "written in two");
  EXPECT_FALSE(fs::exists(out / "moved"));
}

// An archive handed out in parts, no read running across two: before the
// first read of each part after the first, `between` is called once, when
// the extraction has dealt with every chunk of the parts before.
class PausingSource : public ByteSource {
 public:
  PausingSource(std::vector<std::string> parts, std::function<void()> between)
      : parts_(std::move(parts)), between_(std::move(between)) {}

  ReadResult Read(char* buf, std::size_t n) override {
    while (part_ < parts_.size() && at_ == parts_[part_].size()) {
      at_ = 0;
      if (++part_ < parts_.size()) between_();
    }
    if (part_ == parts_.size()) return {0, ReadResult::kEnd};
    std::size_t take = std::min(n, parts_[part_].size() - at_);
    std::memcpy(buf, parts_[part_].data() + at_, take);
    at_ += take;
    return {take, ReadResult::kOk};
  }

 private:
  std::vector<std::string> parts_;
  std::function<void()> between_;
  std::size_t part_ = 0;
  std::size_t at_ = 0;
};

// A directory that the run only passes through on the way to a file is
// held while the file is open, and let go at the file's end chunk while
// the run goes on: only then can another process open it for removal.
TEST_F(WindowsPlatform, ADirectoryPassedThroughGoesAtItsFilesEnd) {
  std::vector<DWORD> answers;
  auto openForRemoval = [&] {
    HANDLE h = CreateFileW((fs::path(target()) / "a").c_str(), DELETE,
                           platform::below::kShareAll, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    answers.push_back(h == INVALID_HANDLE_VALUE ? GetLastError() : 0);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  };
  PausingSource source({payload("a/b/f", "one"), testing::EndChunk("a/b/f"),
                        payload("c", "two") + testing::EndChunk("c")},
                       openForRemoval);
  Extracted o = testing::ExtractFrom(source, target());
  EXPECT_FALSE(o.err) << o.message;
  EXPECT_EQ(answers, (std::vector<DWORD>{ERROR_SHARING_VIOLATION, 0}));
  EXPECT_EQ(ReadFile(fs::path(target()) / "a" / "b" / "f"), "one");
}

// A hidden file that exists is emptied and written like any other.
// A file the run makes is told by its index and the target's volume, not
// asked for its volume again; the id must be the one Identify gives, or a
// later name reaching the file would not be known as the same file. The
// test's directory lies on NTFS, or on what wine answers as NTFS for the
// host's file systems, where the cheaper way is taken.
TEST_F(WindowsPlatform, FilesMadeBelowTheTargetAreToldAsIdentifyTellsThem) {
  fs::create_directories(fs::path(target()) / "d");
  WriteFile(fs::path(target()) / "old", "old");
  platform::TargetDir t;
  ASSERT_FALSE(files::OpenTarget(target(), t));
  EXPECT_TRUE(t.indexTellsMade);
  std::vector<platform::FileId> made;
  for (const std::string rel : {"new", "d\\new", "old"}) {
    SCOPED_TRACE(rel);
    std::string path = dir_ / ("out\\" + rel);
    files::OpenedFile opened;
    if (rel == "old") {
      ASSERT_FALSE(files::ReplaceBelow(t, rel, path, opened));
    } else {
      ASSERT_FALSE(files::OpenForWriting(t, rel, path, opened));
    }
    ASSERT_TRUE(opened.created);
    platform::FileId cheap;
    platform::FileId asked;
    EXPECT_TRUE(platform::IdentifyMade(t, opened.handle, cheap));
    EXPECT_TRUE(platform::Identify(opened.handle, asked));
    EXPECT_EQ(cheap, asked);
    made.push_back(cheap);
    EXPECT_FALSE(files::Close(opened.handle, path));
  }
  EXPECT_NE(made[0], made[1]);
  EXPECT_NE(made[1], made[2]);
  platform::CloseTargetDir(t);
}

TEST_F(WindowsPlatform, HiddenFileIsRestored) {
  fs::create_directories(target());
  fs::path hidden = fs::path(target()) / "hidden";
  WriteFile(hidden, "old contents");
  ASSERT_TRUE(SetFileAttributesW(hidden.c_str(), FILE_ATTRIBUTE_HIDDEN));
  Extracted o =
      Extract(testing::WithEndChunks(payload("hidden", "new")), target());
  EXPECT_EQ(o.message, "");
  EXPECT_EQ(ReadFile(hidden), "new");
}

// A zero byte in a chunk path, spelled with either separator, is refused
// by the extraction before any of the path reaches the system, which would
// cut the name short there.
TEST_F(WindowsPlatform, ZeroByteNeverReachesTheSystem) {
  for (const std::string& name :
       {std::string("a\0b", 3), std::string("d\0e\\f", 5),
        std::string("d\0e/f", 5)}) {
    SCOPED_TRACE(name);
    Extracted o = Extract(payload(name, "x"), target());
    EXPECT_NE(o.err.Text().find(": invalid argument"), std::string::npos)
        << o.err.Text();
    EXPECT_TRUE(nothingBelowTarget()) << "never cut short at the zero byte";
  }
}

// Directories and files at absolute paths on both sides of the length from
// which the extended-length form is used, and far beyond it.
TEST_F(WindowsPlatform, LongAbsolutePaths) {
  fs::create_directories(target());
  for (std::size_t length = 240; length <= 270; ++length) {
    std::string path =
        target() + "\\" + std::string(length - target().size() - 1, 'd');
    ASSERT_EQ(path.size(), length);
    EXPECT_FALSE(files::Mkdir(path)) << length;
    EXPECT_EQ(platform::Stat(path), platform::FileKind::kDirectory) << length;
  }

  std::string element(60, 'e');
  std::string chunkPath;
  for (int i = 0; i < 8; ++i) chunkPath += element + "/";
  chunkPath += "./f";
  Extracted o = Extract(testing::WithEndChunks(payload(chunkPath, "deep") +
                                               payload(chunkPath, "er")),
                        target());
  ASSERT_FALSE(o.err) << o.message;
  std::string file = hostpath::Join(target(), chunkPath);
  ASSERT_GT(file.size(), 500u);
  EXPECT_EQ(readThroughPlatform(file), "erep");
  EXPECT_EQ(platform::Stat(hostpath::Dir(file)),
            platform::FileKind::kDirectory);
}

// The names in a directory, as the system lists them.
std::vector<std::wstring> namesIn(const std::wstring& dir) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW((L"\\\\?\\" + dir + L"\\*").c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    std::wstring name = entry.cFileName;
    if (name != L"." && name != L"..") names.push_back(name);
  } while (FindNextFileW(find, &entry));
  FindClose(find);
  std::sort(names.begin(), names.end());
  return names;
}

// Windows ignores trailing dots and blanks of a path's elements; it takes
// an extended-length path literally. A long path names the same file as a
// short one would: the trimmed name, never a name with the dot or blank.
TEST_F(WindowsPlatform, LongPathsNameWhatShortOnesWould) {
  std::string base = target() + "\\" + std::string(winsys::kLongPath, 'd');
  ASSERT_FALSE(MkdirAll(base));
  ASSERT_FALSE(files::Mkdir(base + "\\e."));
  ASSERT_FALSE(files::Mkdir(base + "\\e.\\f"));
  ASSERT_FALSE(files::Mkdir(base + "\\g. "));
  std::wstring wideBase = wide(base);
  EXPECT_EQ(namesIn(wideBase), (std::vector<std::wstring>{L"e", L"g"}));
  EXPECT_EQ(namesIn(wideBase + L"\\e"), std::vector<std::wstring>{L"f"});
  EXPECT_EQ(platform::Stat(base + "\\e"), platform::FileKind::kDirectory);
  EXPECT_EQ(platform::Stat(base + "\\g.."), platform::FileKind::kDirectory);
}

// A payload far beyond a file's end lands there; the gap reads as zeros.
// (Whether the file was made sparse for it is a question for the file
// system, which wine does not answer; winsys_test watches the request.)
TEST_F(WindowsPlatform, PayloadFarBeyondTheEnd) {
  constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
  Extracted o = Extract(
      testing::WithEndChunks(payload("gap", "head") +
                             testing::PayloadChunk("gap", 8 * kGiB, "tail")),
      target());
  ASSERT_FALSE(o.err) << o.message;
  std::wstring path = wide(target() + "\\gap");
  EXPECT_EQ(fs::file_size(path), 8 * kGiB + 4);
  std::ifstream in(fs::path(path), std::ios::binary);
  char bytes[8] = {};
  in.seekg(4 * kGiB);
  in.read(bytes, 4);
  EXPECT_EQ(std::string(bytes, 4), std::string(4, '\0'));
  in.seekg(8 * kGiB - 2);
  in.read(bytes, 6);
  EXPECT_EQ(std::string(bytes, 6), std::string("\0\0tail", 6));
}

TEST_F(WindowsPlatform, ReasonsAreTheSystemsMessages) {
  std::string reason = platform::NotADirectoryReason();
  EXPECT_FALSE(reason.empty());
  EXPECT_EQ(reason.find_first_of("\r\n"), std::string::npos) << reason;
  EXPECT_NE(reason.rfind(reasons::kWinapiError, 0), 0u) << reason;

  // A missing parent is the error that the not-a-directory reason names.
  std::string missing = dir_ / "missing\\sub";
  EXPECT_EQ(files::Mkdir(missing).Text(),
            "mkdir " + missing + ": " + reason);
}

TEST_F(WindowsPlatform, SizesOfFilesPipesAndDevices) {
  std::string archive = dir_ / "a.xb";
  WriteFile(archive, std::string(12345, 'x'));
  platform::FileHandle file;
  std::int64_t size = -1;
  ASSERT_FALSE(files::OpenInput(archive, file));
  EXPECT_FALSE(files::FileSize(file, archive, size));
  EXPECT_EQ(size, 12345);
  EXPECT_FALSE(files::Close(file, archive));

  ASSERT_FALSE(files::OpenInput("NUL", file));
  EXPECT_FALSE(files::FileSize(file, "NUL", size));
  EXPECT_EQ(size, 0);
  EXPECT_FALSE(files::Close(file, "NUL"));
  // A handle closed already: the close fails, and says so.
  EXPECT_NE(files::Close(file, "NUL").Text(), "");

  HANDLE readEnd;
  HANDLE writeEnd;
  ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 0));
  size = -1;
  EXPECT_FALSE(files::FileSize(reinterpret_cast<platform::FileHandle>(readEnd),
                                  "pipe", size));
  EXPECT_EQ(size, 0);
  CloseHandle(readEnd);
  CloseHandle(writeEnd);
}

TEST_F(WindowsPlatform, PipeInputEndsWhenTheWriterCloses) {
  HANDLE readEnd;
  HANDLE writeEnd;
  ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 0));
  DWORD put;
  ASSERT_TRUE(::WriteFile(writeEnd, "abc", 3, &put, nullptr));
  CloseHandle(writeEnd);
  platform::InputStream in(reinterpret_cast<platform::FileHandle>(readEnd));
  char buf[8];
  ReadResult r = in.Read(buf, sizeof buf);
  EXPECT_EQ(r.status, ReadResult::kOk);
  EXPECT_EQ(std::string(buf, r.n), "abc");
  r = in.Read(buf, sizeof buf);
  EXPECT_EQ(r.status, ReadResult::kEnd);
  EXPECT_EQ(r.n, 0u);
  CloseHandle(readEnd);
}

// Standard output and standard error pointed at a file for the lifetime of
// the object.
class StandardStreamsToFile {
 public:
  explicit StandardStreamsToFile(const std::string& path)
      : out_(GetStdHandle(STD_OUTPUT_HANDLE)),
        err_(GetStdHandle(STD_ERROR_HANDLE)),
        file_(CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                          nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                          nullptr)) {
    SetStdHandle(STD_OUTPUT_HANDLE, file_);
    SetStdHandle(STD_ERROR_HANDLE, file_);
  }
  ~StandardStreamsToFile() {
    SetStdHandle(STD_OUTPUT_HANDLE, out_);
    SetStdHandle(STD_ERROR_HANDLE, err_);
    CloseHandle(file_);
  }
  StandardStreamsToFile(const StandardStreamsToFile&) = delete;
  StandardStreamsToFile& operator=(const StandardStreamsToFile&) = delete;

 private:
  HANDLE out_;
  HANDLE err_;
  HANDLE file_;
};

TEST_F(WindowsPlatform, StandardStreamsThatAreFilesReceiveUtf8) {
  std::string path = dir_ / "streams";
  int width;
  {
    StandardStreamsToFile redirect(path);
    EXPECT_TRUE(platform::WriteStdout("xbfile:  caf\xC3\xA9\n"));
    EXPECT_TRUE(platform::WriteStderr("\r\r"));
    Console& console = platform::StderrConsole();
    EXPECT_TRUE(console.Write("\r\xE2\xA0\x8B |\xE2\x96\x88\xE2\x96\x88|"));
    console.Flush();
    width = console.Width();
  }
  EXPECT_EQ(ReadFile(path),
            "xbfile:  caf\xC3\xA9\n\r\r\r\xE2\xA0\x8B |\xE2\x96\x88\xE2\x96\x88|");
  EXPECT_EQ(width, 0) << "neither stream is a console";
}

// Time allowed to a run of a few bytes, a busy machine included.
constexpr std::chrono::milliseconds kRunLimit{10000};

// Runs the program under test in `cwd` when it is given, with standard
// error into a pipe that nobody reads until the process has ended; a
// process still running after kRunLimit is ended by force and reported as
// not ended.
testing::RunResult runProgram(const std::vector<std::string>& args,
                              const std::string& cwd = "") {
  std::string bin = testing::BinaryUnderTest("TARNWICK_BIN");
  EXPECT_NE(bin, "") << "TARNWICK_BIN names the binary under test";
  return testing::RunBinary(
      bin, args, testing::RunOptions().In(cwd).UnreadStderr(kRunLimit));
}

// Arguments arrive as UTF-8 whatever the code page: the program reads the
// command line in UTF-16.
TEST_F(WindowsPlatform, ArgumentsArriveAsUtf8) {
  std::string archive = dir_ / "empty.xb";
  WriteFile(archive, "");
  std::string target = dir_ / "caf\xC3\xA9\xE2\x82\xAC";
  testing::RunResult run = runProgram({"-file", archive, "-dir", target});
  EXPECT_TRUE(run.ended);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "xbfile:  " + archive + "\ndir:  " + target +
                         "\nfile size is  0\nxb unpackage end  0\n");
  EXPECT_TRUE(fs::is_directory(fs::path(wide(target))));
}

// The display's writes reach a pipe that its reader leaves alone until the
// program has ended: the program must not wait for that reader. A run that
// succeeds and one that fails, many times each, end by themselves with
// their own status every time.
TEST_F(WindowsPlatform, UnreadStandardErrorPipeNeverHoldsTheProgram) {
  std::string good = dir_ / "good.xb";
  WriteFile(good, payload("f", "data") + testing::EndChunk("f"));
  std::string bad = dir_ / "bad.xb";
  WriteFile(bad, payload("f", "data") + "XBSTCK01");
  std::string target = dir_ / "out";
  const std::string size = std::to_string(fs::file_size(good));
  constexpr int kRuns = 50;
  for (int i = 0; i < kRuns; ++i) {
    SCOPED_TRACE(i);
    testing::RunResult ok = runProgram({"-file", good, "-dir", target});
    ASSERT_TRUE(ok.ended) << "still running after " << kRunLimit.count()
                          << " ms";
    EXPECT_EQ(ok.status, 0);
    EXPECT_EQ(ok.out, "xbfile:  " + good + "\ndir:  " + target +
                          "\nfile size is  " + size +
                          "\nxb unpackage end  " + size + "\n");
    EXPECT_NE(ok.err.find("unpackage progress 100% |"), std::string::npos)
        << ok.err;
    EXPECT_EQ(ReadFile(fs::path(target) / "f"), "data");

    testing::RunResult failed = runProgram({"-file", bad, "-dir", target});
    ASSERT_TRUE(failed.ended)
        << "still running after " << kRunLimit.count() << " ms";
    EXPECT_EQ(failed.status, -1);
    const std::string message =
        "get next chunk: xbstream read errorxb unpackage " + bad + " failed";
    ASSERT_GE(failed.err.size(), message.size()) << failed.err;
    EXPECT_EQ(failed.err.substr(failed.err.size() - message.size()), message);
  }
}

// A relative target, given or the default, whose files lie deeper than the
// classic limit of 260 characters: the program resolves their paths from
// its current directory. Messages show the paths as joined from the target
// and the chunk path.
TEST_F(WindowsPlatform, RelativeTargetsWithLongPaths) {
  std::string deep;
  for (char c = 'a'; c < 'f'; ++c) deep += std::string(60, c) + "/";
  std::string bytes = payload(deep + "f", "deep") +
                      testing::EndChunk(deep + "f") +
                      payload(deep + "f", "late");
  std::string archive = dir_ / "deep.xb";
  WriteFile(archive, bytes);
  struct Case {
    std::vector<std::string> options;
    std::string dir;
  };
  const Case cases[] = {{{"-dir", "rel"}, "rel"}, {{}, "."}};
  int serial = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dir);
    std::string cwd = dir_ / ("cwd" + std::to_string(serial++));
    fs::create_directories(wide(cwd));
    std::string file = hostpath::Join(c.dir, deep + "f");
    ASSERT_GT(hostpath::Join(cwd, file).size(), 260u);
    // The second run finds the deep directories and the file in place:
    // what exists is examined, at that depth too, and found inside.
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round);
      std::vector<std::string> args{"-file", archive};
      args.insert(args.end(), c.options.begin(), c.options.end());
      testing::RunResult run = runProgram(args, cwd);
      ASSERT_TRUE(run.ended);
      EXPECT_EQ(run.status, -1);
      EXPECT_EQ(run.out, "xbfile:  " + archive + "\ndir:  " + c.dir +
                             "\nfile size is  " +
                             std::to_string(bytes.size()) + "\n");
      const std::string message = "unpackage xb: write " + file +
                                  ": file already closedxb unpackage " +
                                  archive + " failed";
      ASSERT_GE(run.err.size(), message.size()) << run.err;
      EXPECT_EQ(run.err.substr(run.err.size() - message.size()), message);
      EXPECT_EQ(readThroughPlatform(hostpath::Join(cwd, file)), "deep");
    }
  }
}

TEST(WindowsPlatformDeathTest, ExitStatusMinusOneHasAllBitsSet) {
  EXPECT_EXIT(platform::ExitProcess(-1), ::testing::ExitedWithCode(-1), "");
  EXPECT_EXIT(platform::ExitProcess(2), ::testing::ExitedWithCode(2), "");
}

}  // namespace
}  // namespace tarnwick
