/*
 * Keeps a private copy of standard error for failure messages and finds the descriptors a run left
 * open. KeepDiagnosticsVisible stores the copy in `diagnostics`, which Fail writes to before it
 * aborts. A harness takes a list from OpenDescriptors before the run and hands it to
 * CloseDescriptorsOpenedSince afterwards, which lists again and closes the difference.
 */
#include "fuzz/process_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <sanitizer/common_interface_defs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace fuzz {
namespace {

// Standard error until KeepDiagnosticsVisible succeeds, so Fail has a stream even without the
// copy.
int diagnostics = STDERR_FILENO;

void writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

void KeepDiagnosticsVisible() {
  // The minimum of 3 keeps the copy off the standard descriptor numbers, even if one of them is
  // free.
  int fd = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  if (fd < 0) return;
  diagnostics = fd;
  // The interface takes the descriptor disguised as a pointer.
  // NOLINTNEXTLINE(performance-no-int-to-ptr)
  __sanitizer_set_report_fd(reinterpret_cast<void*>(std::intptr_t{fd}));
}

void Fail(std::string_view what) {
  std::string line = "check failed: ";
  line.append(what).append("\n");
  writeAll(diagnostics, line);
  std::abort();
}

std::vector<int> OpenDescriptors() {
  std::vector<int> listed;
  DIR* dir = ::opendir("/proc/self/fd");
  Check(dir != nullptr, "cannot list /proc/self/fd");
  while (dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] != '.') listed.push_back(std::atoi(entry->d_name));
  }
  ::closedir(dir);
  // The listing saw its own descriptor, which is closed by now.
  std::vector<int> open;
  for (int fd : listed) {
    if (::fcntl(fd, F_GETFD) >= 0) open.push_back(fd);
  }
  // CloseDescriptorsOpenedSince does a binary search in this list, which needs ascending order;
  // /proc promises none.
  std::sort(open.begin(), open.end());
  return open;
}

int CloseDescriptorsOpenedSince(const std::vector<int>& before) {
  int closed = 0;
  for (int fd : OpenDescriptors()) {
    if (!std::binary_search(before.begin(), before.end(), fd)) {
      ::close(fd);
      ++closed;
    }
  }
  return closed;
}

}  // namespace fuzz
