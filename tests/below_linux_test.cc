// Opening below a directory: the kernel's way and the walk that stands in
// for it where the kernel lacks openat2 must agree, case by case.
#include "tarnwick/platform/below_linux.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "tests/temp_dir.h"

namespace tarnwick::platform::below {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::WriteFile;

using OpenFn = int (*)(int, const std::string&, int, unsigned);

// The fields in the order a case reads, not the tightest one.
// NOLINTNEXTLINE(clang-analyzer-optin.performance.Padding)
struct Case {
  const char* rel;
  int flags;
  const char* reaches;  // below the scratch directory; null on failure
  // The errno to expect when reaches is null; not compared on success.
  int err;
};

TEST(Beneath, KernelAndWalkAgree) {
  TempDir scratch;
  fs::path root = scratch.path() / "root";
  fs::create_directories(root / "d" / "e");
  fs::create_directories(scratch.path() / "outside");
  WriteFile(root / "d" / "e" / "f", "f");
  WriteFile(scratch.path() / "outside" / "o", "o");
  fs::create_directory_symlink("d/e", root / "in");
  fs::create_directory_symlink("../d", root / "d" / "up");
  fs::create_symlink("in/f", root / "chain");
  fs::create_symlink("../outside/o", root / "out");
  fs::create_symlink(scratch.path() / "outside", root / "abs");
  fs::create_symlink("loop", root / "loop");
  fs::create_symlink("d/e/f", root / "file");

  const int kRead = O_RDONLY;
  const int kCreate = O_WRONLY | O_CREAT | O_EXCL;
  const Case cases[] = {
      {"d/e/f", kRead, "root/d/e/f", 0},
      {".", O_PATH | O_DIRECTORY, "root", 0},
      {"d/..", O_PATH | O_DIRECTORY, "root", 0},
      {"in/f", kRead, "root/d/e/f", 0},
      {"d/up/e/f", kRead, "root/d/e/f", 0},
      {"chain", kRead, "root/d/e/f", 0},
      {"d/e/new", kCreate, "root/d/e/new", 0},
      {"in/new2", kCreate, "root/d/e/new2", 0},
      {"d/e/f", kCreate, nullptr, EEXIST},
      {"missing/x", kRead, nullptr, ENOENT},
      // A missing directory on the way is not the file to create.
      {"missing/new", kCreate, nullptr, ENOENT},
      {"d/missing/e/new", kCreate, nullptr, ENOENT},
      {"file/x", kRead, nullptr, ENOTDIR},
      {"..", O_PATH | O_DIRECTORY, nullptr, EXDEV},
      {"d/../../outside/o", kRead, nullptr, EXDEV},
      {"out", kRead, nullptr, EXDEV},
      // An exclusive create stops at the link itself.
      {"out", kCreate, nullptr, EEXIST},
      {"out/x", kCreate, nullptr, EXDEV},
      {"abs/o", kRead, nullptr, EXDEV},
      {"loop", kRead, nullptr, ELOOP},
  };
  int rootFd = ::open(root.c_str(), O_PATH | O_DIRECTORY);
  ASSERT_GE(rootFd, 0);
  for (OpenFn open : {&Open, &Walk}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.rel) + (open == &Open ? " kernel" : " walk"));
      if ((c.flags & O_CREAT) != 0 && c.reaches != nullptr) {
        fs::remove(scratch.path() / c.reaches);
      }
      errno = 0;
      int fd = open(rootFd, c.rel, c.flags, 0644);
      int err = errno;
      if (c.reaches == nullptr) {
        EXPECT_EQ(fd, -1);
        EXPECT_EQ(err, c.err) << std::strerror(err);
        continue;
      }
      ASSERT_GE(fd, 0) << std::strerror(err);
      struct stat got {}, want {};
      ASSERT_EQ(::fstat(fd, &got), 0);
      ASSERT_EQ(::stat((scratch.path() / c.reaches).c_str(), &want), 0);
      EXPECT_EQ(got.st_ino, want.st_ino);
      ::close(fd);
    }
  }
  ::close(rootFd);
  EXPECT_FALSE(fs::exists(fs::symlink_status(root / "missing")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(root / "d" / "missing")));
  EXPECT_EQ(std::distance(fs::directory_iterator(scratch.path() / "outside"),
                          fs::directory_iterator()),
            1);
}

// Why a path was refused: an absolute link that names a place inside the
// root (spelled as the system names the root, or with "." and ".."), or
// anything else, which leads out.
TEST(Beneath, AbsoluteLinksInsideAreToldApart) {
  TempDir scratch;
  fs::path root = scratch.path() / "root";
  fs::create_directories(root / "real");
  fs::create_directories(scratch.path() / "outside");
  std::string top = fs::canonical(root).string();
  fs::create_directory_symlink(top + "/real", root / "abs");
  fs::create_directory_symlink(top + "/./real/../real", root / "dotted");
  fs::create_directory_symlink(top, root / "self");
  fs::create_directory_symlink(top + "-sibling", root / "sibling");
  fs::create_directory_symlink(scratch.path() / "outside", root / "away");
  fs::create_directory_symlink("../outside", root / "up");
  fs::create_directory_symlink("abs", root / "via");
  struct Why {
    const char* rel;
    bool inside;
  };
  const Why cases[] = {
      {"abs/x", true},      {"dotted/x", true}, {"self", true},
      {"via/x", true},      {"sibling/x", false}, {"away/x", false},
      {"up/x", false},      {"../x", false},
  };
  int rootFd = ::open(root.c_str(), O_PATH | O_DIRECTORY);
  ASSERT_GE(rootFd, 0);
  for (const Why& c : cases) {
    SCOPED_TRACE(c.rel);
    for (OpenFn open : {&Open, &Walk}) {
      errno = 0;
      EXPECT_EQ(open(rootFd, c.rel, O_RDONLY, 0), -1);
      EXPECT_EQ(errno, EXDEV);
    }
    errno = EXDEV;
    EXPECT_EQ(AbsoluteLinkInside(rootFd, c.rel), c.inside);
    EXPECT_EQ(errno, EXDEV);
  }
  ::close(rootFd);
}

}  // namespace
}  // namespace tarnwick::platform::below
