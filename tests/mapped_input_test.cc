// A regular file read through a mapped window: the bytes and the ends
// that reads would give, a file that grows while it is read, and one cut
// short under the window, which must fail the source and not end the
// process.
#ifndef _WIN32

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <string_view>

#include "tarnwick/platform/platform.h"
#include "tests/temp_dir.h"

namespace tarnwick {
namespace {

using testing::TempDir;

constexpr std::size_t kPage = 4096;

// A file holding `bytes`, open for reading.
int fileWith(const std::string& path, const std::string& bytes) {
  int out = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  EXPECT_EQ(::write(out, bytes.data(), bytes.size()),
            static_cast<ssize_t>(bytes.size()));
  ::close(out);
  return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

std::string patterned(std::size_t n) {
  std::string bytes(n, '\0');
  for (std::size_t i = 0; i < n; ++i) {
    bytes[i] = static_cast<char>((i * 7 + i / 4096) & 0xff);
  }
  return bytes;
}

// Takes and reads of every size around the window's and the pages'
// edges, from a position inside the file, hand out the file's bytes in
// order, a Take of what the file holds never comes back empty, and the
// end comes as from a read. Three windows of three pages and a part.
TEST(MappedInput, HandsOutTheBytesThatReadsWould) {
  const std::size_t window = 3 * kPage;
  const std::string content = patterned(10 * kPage + 123);
  const std::size_t start = 1000;
  std::mt19937 random(7);
  std::uniform_int_distribution<std::size_t> size(1, 2 * window);
  for (int round = 0; round < 20; ++round) {
    TempDir dir;
    int fd = fileWith(dir / "f", content);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::lseek(fd, static_cast<off_t>(start), SEEK_SET),
              static_cast<off_t>(start));
    std::unique_ptr<ByteSource> source = platform::MapInput(fd, window);
    ASSERT_NE(source, nullptr);
    std::string got;
    std::string buf(2 * window, '\0');
    for (bool ended = false; !ended;) {
      std::size_t n = size(random);
      std::size_t left = content.size() - start - got.size();
      ASSERT_EQ(source->Remaining(), left);
      // A hint of any size, within the window or beyond it and the file,
      // changes nothing.
      source->WillTake(size(random));
      if (n % 2 == 0) {
        std::string_view held = source->Take(n);
        EXPECT_EQ(held.empty(), n > window || n > left) << n << " of " << left;
        got.append(held);
        continue;
      }
      ReadResult r = source->Read(buf.data(), n);
      got.append(buf.data(), r.n);
      ASSERT_NE(r.status, ReadResult::kFail);
      ASSERT_EQ(r.n, std::min({n, left, window}));
      ended = r.status == ReadResult::kEnd;
    }
    EXPECT_EQ(got, content.substr(start));
    EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), static_cast<off_t>(content.size()));
    ::close(fd);
  }
}

// Bytes written after the end was reached are read as they would be
// from the file: the end is asked again.
TEST(MappedInput, ReadsOnWhileTheFileGrows) {
  TempDir dir;
  int fd = fileWith(dir / "f", "first");
  ASSERT_GE(fd, 0);
  std::unique_ptr<ByteSource> source = platform::MapInput(fd, kPage);
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->Take(5), "first");
  EXPECT_TRUE(source->Take(1).empty());

  int writer = ::open((dir / "f").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_EQ(::write(writer, "-second", 7), 7);
  EXPECT_EQ(source->Recount(), 7u);
  char buf[16];
  ReadResult r = source->Read(buf, sizeof buf);
  EXPECT_EQ(std::string(buf, r.n), "-second");
  EXPECT_EQ(r.status, ReadResult::kOk);
  ASSERT_EQ(::write(writer, "+", 1), 1);
  EXPECT_EQ(source->Take(1), "+");
  EXPECT_EQ(source->Read(buf, sizeof buf).status, ReadResult::kEnd);
  ::close(writer);
  ::close(fd);
}

// Another process cuts the file short while a view of it is in hand:
// reading the view costs no signal (its lost pages read as zeros), the
// source is no longer intact, and its next Read or Take fails.
TEST(MappedInput, AFileCutShortUnderTheWindowFailsTheSource) {
  TempDir dir;
  int fd = fileWith(dir / "f", patterned(4 * kPage));
  ASSERT_GE(fd, 0);
  std::unique_ptr<ByteSource> source = platform::MapInput(fd, 4 * kPage);
  ASSERT_NE(source, nullptr);
  std::string_view held = source->Take(3 * kPage);
  ASSERT_EQ(held.size(), 3 * kPage);
  EXPECT_TRUE(source->Intact());
  ASSERT_EQ(::truncate((dir / "f").c_str(), 0), 0);
  std::size_t nonzero = 0;
  for (char c : held) nonzero += c != 0 ? 1 : 0;
  EXPECT_EQ(nonzero, 0u);
  EXPECT_FALSE(source->Intact());
  EXPECT_TRUE(source->Take(1).empty());
  char buf[8];
  EXPECT_EQ(source->Read(buf, sizeof buf).status, ReadResult::kFail);
  ::close(fd);
}

// A fault outside every window is no business of the source's: it still
// ends the process as the system would.
TEST(MappedInputDeathTest, AFaultElsewhereStillEndsTheProcess) {
  TempDir dir;
  int fd = fileWith(dir / "f", patterned(kPage));
  ASSERT_GE(fd, 0);
  std::unique_ptr<ByteSource> source = platform::MapInput(fd, kPage);
  ASSERT_NE(source, nullptr);
  EXPECT_DEATH(
      {
        void* other = ::mmap(nullptr, kPage, PROT_READ, MAP_SHARED, fd, 0);
        if (::ftruncate(::open((dir / "f").c_str(), O_WRONLY), 0) != 0) return;
        volatile char c = *static_cast<volatile char*>(other);
        (void)c;
      },
      "");
  ::close(fd);
}

// A file whose pages the system maps one fault each (here: pages that
// are not in memory, holes) is left to be read, from where its handle
// stood.
TEST(MappedInput, AFileMappedAPageAFaultIsRead) {
  TempDir dir;
  int fd = fileWith(dir / "f", "head");
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::truncate((dir / "f").c_str(), 8 * kPage), 0);
  ASSERT_EQ(::lseek(fd, 2, SEEK_SET), 2);
  EXPECT_EQ(platform::MapInput(fd, 8 * kPage), nullptr);
  EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 2);
  ::close(fd);
}

// Whether /dev/shm is a tmpfs that holds its files in pages of 4 KiB:
// mounted without huge pages, which the system does not force either.
bool shmOfSmallPages() {
  std::ifstream mounts("/proc/mounts");
  bool small = false;
  for (std::string device, dir, type, options; mounts >> device >> dir >> type >> options;
       mounts.ignore(1 << 10, '\n')) {
    if (dir == "/dev/shm") {
      small = type == "tmpfs" && (options.find("huge=") == std::string::npos ||
                                  options.find("huge=never") != std::string::npos);
    }
  }
  std::ifstream shmem("/sys/kernel/mm/transparent_hugepage/shmem_enabled");
  std::string modes((std::istreambuf_iterator<char>(shmem)), std::istreambuf_iterator<char>());
  return small && modes.find("[force]") == std::string::npos;
}

// A file that a fault maps no more than 64 KiB of (tmpfs, 16 pages of 4
// KiB) is left to be read with a window beyond that reach, from where its
// handle stood; a window within it is mapped.
TEST(MappedInput, AFileMappedSixteenPagesAFaultIsRead) {
  if (!shmOfSmallPages()) GTEST_SKIP() << "/dev/shm is no tmpfs of 4 KiB pages";
  std::string path = "/dev/shm/tarnwick-test-" + std::to_string(::getpid());
  int fd = fileWith(path, patterned(64 * kPage));
  ::unlink(path.c_str());
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::lseek(fd, 3, SEEK_SET), 3);
  EXPECT_EQ(platform::MapInput(fd, 32 * kPage), nullptr);
  EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 3);
  std::unique_ptr<ByteSource> within = platform::MapInput(fd, 16 * kPage);
  ASSERT_NE(within, nullptr);
  EXPECT_EQ(within->Take(2), patterned(5).substr(3));
  ::close(fd);
}

// Pipes, empty files and files that report no size (those of /proc) are
// left to be read as streams.
TEST(MappedInput, OnlyRegularFilesWithBytesAreMapped) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  EXPECT_EQ(platform::MapInput(ends[0]), nullptr);
  ::close(ends[0]);
  ::close(ends[1]);
  TempDir dir;
  int empty = fileWith(dir / "empty", "");
  EXPECT_EQ(platform::MapInput(empty), nullptr);
  ::close(empty);
  int status = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(status, 0);
  EXPECT_EQ(platform::MapInput(status), nullptr);
  ::close(status);
}

}  // namespace
}  // namespace tarnwick

#endif  // _WIN32
