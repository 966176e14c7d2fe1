// The Linux platform layer where the extraction cannot easily reach it end
// to end: writes cut short by a file-size limit, positions that a file
// cannot take and the largest one, what Start changes in the process, and
// the unit in which the memory left is read.
#ifndef _WIN32

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <cstdint>
#include <string>

#include "tarnwick/files/io.h"
#include "tarnwick/platform/platform.h"
#include "tests/temp_dir.h"

namespace tarnwick {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// A new empty file, open for writing.
platform::FileHandle createFile(const std::string& path) {
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

// Sets a resource limit for the length of a test and restores it after.
class ScopedLimit {
 public:
  ScopedLimit(int resource, rlim_t soft) : resource_(resource) {
    ::getrlimit(resource_, &saved_);
    rlimit changed = saved_;
    changed.rlim_cur = soft;
    EXPECT_EQ(::setrlimit(resource_, &changed), 0);
  }
  ~ScopedLimit() { ::setrlimit(resource_, &saved_); }
  ScopedLimit(const ScopedLimit&) = delete;
  ScopedLimit& operator=(const ScopedLimit&) = delete;

 private:
  int resource_;
  rlimit saved_{};
};

// The system stores part of a write and refuses the rest: what fits is
// written, and the refusal is the error.
TEST(LinuxPlatform, WriteCutShortByTheFileSizeLimit) {
  TempDir dir;
  std::string path = dir / "limited";
  platform::FileHandle file = createFile(path);
  ASSERT_GE(file, 0);
  Error err;
  {
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    ScopedLimit limit(RLIMIT_FSIZE, 4096);
    std::string bytes(10000, 'x');
    err = files::Write(file, path, bytes.data(), bytes.size());
    std::signal(SIGXFSZ, previous);
  }
  EXPECT_FALSE(files::Close(file, path));
  EXPECT_EQ(err.Text(), "write " + path + ": File too large");
  EXPECT_EQ(ReadFile(path), std::string(4096, 'x'));
}

TEST(LinuxPlatform, SeekFailures) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  EXPECT_EQ(files::Seek(ends[1], "p", 3).Text(), "seek p: Illegal seek");
  ::close(ends[0]);
  ::close(ends[1]);

  TempDir dir;
  std::string path = dir / "file";
  platform::FileHandle file = createFile(path);
  ASSERT_GE(file, 0);
  EXPECT_EQ(files::Seek(file, path, std::uint64_t{1} << 63).Text(),
            "seek " + path + ": invalid argument");
  EXPECT_FALSE(files::Close(file, path));
}

// The largest position is the system's to take or refuse, and the refusal
// of our own begins one beyond it: the null device takes every position.
TEST(LinuxPlatform, TheLargestPositionGoesToTheSystem) {
  const std::string path = "/dev/null";
  platform::FileHandle null = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(null, 0);
  EXPECT_FALSE(files::Seek(null, path, INT64_MAX));
  EXPECT_EQ(files::Seek(null, path, std::uint64_t{INT64_MAX} + 1).Text(),
            "seek /dev/null: invalid argument");
  EXPECT_FALSE(files::Close(null, path));
}

// A close that fails is reported like a failed write: it may be the last
// word on bytes the system could not store.
TEST(LinuxPlatform, CloseReportsItsFailure) {
  TempDir dir;
  std::string path = dir / "file";
  platform::FileHandle file = createFile(path);
  ASSERT_GE(file, 0);
  ASSERT_FALSE(files::Write(file, path, "x", 1));
  EXPECT_FALSE(files::Close(file, path));
  EXPECT_EQ(files::Close(file, path).Text(),
            "write " + path + ": Bad file descriptor");
}

// After Start, a write to a pipe that nobody reads is an error, not the end
// of the process, and the soft descriptor limit is the hard one.
TEST(LinuxPlatform, StartIgnoresBrokenPipesAndRaisesTheDescriptorLimit) {
  ScopedLimit limit(RLIMIT_NOFILE, 64);
  auto previous = std::signal(SIGPIPE, SIG_DFL);
  platform::Start();
  rlimit files{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &files), 0);
  EXPECT_EQ(files.rlim_cur, files.rlim_max);

  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ::close(ends[0]);
  EXPECT_EQ(files::Write(ends[1], "p", "x", 1).Text(),
            "write p: Broken pipe");
  ::close(ends[1]);
  std::signal(SIGPIPE, previous);
  std::signal(SIGXFSZ, SIG_DFL);
}

TEST(LinuxPlatform, AvailableMemoryIsSomeMemory) {
  EXPECT_GT(platform::AvailableMemory(), std::uint64_t{1} << 20);
}

// The system's own figure, in bytes: MemAvailable in /proc/meminfo counts
// kB. 0 when it is not there.
std::uint64_t memAvailable() {
  std::string text = ReadFile("/proc/meminfo");
  std::size_t at = text.find("MemAvailable:");
  if (at == std::string::npos) return 0;
  return std::stoull(text.substr(at + 13)) * 1024;
}

// Whether a memory limit is set on this process's cgroup (version 2).
bool cgroupLimited() {
  std::string self = ReadFile("/proc/self/cgroup");
  std::size_t at = self.find("0::");
  if (at == std::string::npos) return false;
  std::string dir = self.substr(at + 3, self.find('\n', at) - at - 3);
  std::string max = ReadFile("/sys/fs/cgroup" + dir + "/memory.max");
  return !max.empty() && max.rfind("max", 0) != 0;
}

// Without a cgroup limit the bound is what the system reports as
// available, read in its unit: within a factor of two of it, however the
// figure moves meanwhile.
TEST(LinuxPlatform, AvailableMemoryIsMemAvailableInBytes) {
  if (cgroupLimited()) GTEST_SKIP() << "a cgroup limit bounds the memory";
  std::uint64_t before = memAvailable();
  std::uint64_t bound = platform::AvailableMemory();
  std::uint64_t after = memAvailable();
  if (before == 0 || after == 0) GTEST_SKIP() << "no MemAvailable here";
  EXPECT_GE(bound, std::min(before, after) / 2);
  EXPECT_LE(bound, std::max(before, after) * 2);
}

// The walk from handles never follows a link, also where a name listed
// as something else has become a link since: opening it as a file or a
// directory fails with the link's reason. The listing tells each kind.
TEST(PlatformLinux, WalkFromHandlesNeverFollowsALink) {
  TempDir dir;
  std::filesystem::create_directory(dir.path() / "dir");
  WriteFile(dir.path() / "file", "bytes");
  std::filesystem::create_symlink("file", dir.path() / "file link");
  std::filesystem::create_directory_symlink("dir", dir.path() / "dir link");
  ASSERT_EQ(::mkfifo((dir.path() / "fifo").c_str(), 0644), 0);

  platform::FileHandle root = -1;
  ASSERT_FALSE(platform::OpenWalkRoot(dir.str(), root));
  std::vector<platform::DirEntry> entries;
  ASSERT_FALSE(platform::ListDirectory(root, entries));
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.name < b.name; });
  std::vector<std::pair<std::string, platform::EntryKind>> kinds;
  kinds.reserve(entries.size());
  for (const auto& e : entries) kinds.emplace_back(e.name, e.kind);
  using K = platform::EntryKind;
  EXPECT_EQ(kinds, (std::vector<std::pair<std::string, K>>{
                       {"dir", K::kDirectory}, {"dir link", K::kLink},
                       {"fifo", K::kOther}, {"file", K::kFile},
                       {"file link", K::kLink}}));

  platform::FileHandle h = -1;
  for (const char* link : {"file link", "dir link"}) {
    Error err = platform::OpenFileIn(root, link, h);
    EXPECT_EQ(err.Text(), platform::LinkReason()) << link;
    err = platform::OpenDirectoryIn(root, link, h);
    EXPECT_TRUE(err) << link;
  }
  EXPECT_EQ(platform::OpenDirectoryIn(root, "dir link", h).Text(),
            platform::LinkReason());
  // A FIFO is opened without waiting for a writer, and described as what
  // it is.
  ASSERT_FALSE(platform::OpenFileIn(root, "fifo", h));
  platform::Description description;
  ASSERT_FALSE(platform::Describe(h, description));
  EXPECT_EQ(description.kind, platform::HandleKind::kOther);
  files::Release(h);
  ASSERT_FALSE(platform::OpenFileIn(root, "file", h));
  ASSERT_FALSE(platform::Describe(h, description));
  EXPECT_EQ(description.kind, platform::HandleKind::kRegular);
  EXPECT_EQ(description.size, 5u);
  files::Release(h);
  files::Release(root);
}

}  // namespace
}  // namespace tarnwick

#endif  // _WIN32
