#include "tarnwick/platform/below_linux.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <string_view>
#include <vector>

namespace tarnwick::platform::below {
namespace {

// As many links as the kernel follows in one resolution.
constexpr int kMaxLinks = 40;

// Pushes the elements of `path` onto `todo` so that the first element is
// taken first; empty and "." elements are left out.
void pushElements(std::vector<std::string>& todo, std::string_view path) {
  std::size_t end = path.size();
  while (end > 0) {
    std::size_t start = path.rfind('/', end - 1);
    start = start == std::string_view::npos ? 0 : start + 1;
    std::string_view elem = path.substr(start, end - start);
    if (!elem.empty() && elem != ".") todo.emplace_back(elem);
    end = start == 0 ? 0 : start - 1;
  }
}

// The directories entered below the root, closed when the walk ends.
class Levels {
 public:
  explicit Levels(int root) : root_(root) {}
  Levels(const Levels&) = delete;
  Levels& operator=(const Levels&) = delete;
  ~Levels() {
    for (int fd : fds_) ::close(fd);
  }
  int top() const { return fds_.empty() ? root_ : fds_.back(); }
  void enter(int fd) { fds_.push_back(fd); }
  // False at the root, which cannot be left.
  bool leave() {
    if (fds_.empty()) return false;
    ::close(fds_.back());
    fds_.pop_back();
    return true;
  }

 private:
  int root_;
  std::vector<int> fds_;
};

int failWith(int err) {
  errno = err;
  return -1;
}

}  // namespace

int Open(int root, const std::string& rel, int flags, unsigned mode) {
  open_how how{};
  how.flags = static_cast<std::uint64_t>(flags);
  how.mode = (flags & O_CREAT) != 0 ? mode : 0;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  for (;;) {
    long fd = ::syscall(SYS_openat2, root, rel.c_str(), &how, sizeof how);
    if (fd >= 0) return static_cast<int>(fd);
    if (errno != EINTR && errno != EAGAIN) return -1;
  }
}

bool KernelResolves(int root) {
  int fd = Open(root, ".", O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd >= 0) {
    ::close(fd);
    return true;
  }
  return errno != ENOSYS && errno != EPERM;
}

namespace {

// Walk, telling the text of the absolute link that made it fail with
// EXDEV in `absolute`, when one did.
int walk(int root, const std::string& rel, int flags, unsigned mode,
         std::string* absolute) {
  std::vector<std::string> todo;
  pushElements(todo, rel);
  Levels levels(root);
  int links = 0;
  while (!todo.empty()) {
    std::string elem = std::move(todo.back());
    todo.pop_back();
    if (elem == "..") {
      if (!levels.leave()) return failWith(EXDEV);
      continue;
    }
    int at = ::openat(levels.top(), elem.c_str(),
                      O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (at < 0) {
      // A missing last element is for the final open to create or refuse.
      if (errno != ENOENT || !todo.empty()) return -1;
      todo.push_back(std::move(elem));
      break;
    }
    // An exclusive create fails on anything there, a link included, as
    // the system's own open does.
    if (todo.empty() && (flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL)) {
      ::close(at);
      return failWith(EEXIST);
    }
    struct stat st {};
    if (::fstat(at, &st) != 0) {
      int err = errno;
      ::close(at);
      return failWith(err);
    }
    if (S_ISLNK(st.st_mode)) {
      char text[PATH_MAX];
      ssize_t n = ::readlinkat(at, "", text, sizeof text);
      int err = errno;
      ::close(at);
      if (n < 0) return failWith(err);
      if (++links > kMaxLinks) return failWith(ELOOP);
      std::string_view target(text, static_cast<std::size_t>(n));
      if (!target.empty() && target[0] == '/') {
        if (absolute != nullptr) absolute->assign(target);
        return failWith(EXDEV);
      }
      pushElements(todo, target);
      continue;
    }
    if (todo.empty()) {
      ::close(at);
      todo.push_back(std::move(elem));
      break;
    }
    if (!S_ISDIR(st.st_mode)) {
      ::close(at);
      return failWith(ENOTDIR);
    }
    levels.enter(at);
  }
  // What is left is the last element, not a link, or nothing when the path
  // ends in the directory reached.
  std::string last = todo.empty() ? "." : todo.back();
  int fd;
  do {
    fd = ::openat(levels.top(), last.c_str(), flags | O_NOFOLLOW | O_CLOEXEC,
                  mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// `path` (absolute) with "." and empty elements left out and each ".."
// taking the element before it away, as the system would read it were no
// element a link.
std::string cleaned(std::string_view path) {
  std::vector<std::string> todo;
  pushElements(todo, path);
  std::vector<std::string> kept;
  while (!todo.empty()) {
    if (todo.back() != "..") {
      kept.push_back(std::move(todo.back()));
    } else if (!kept.empty()) {
      kept.pop_back();
    }
    todo.pop_back();
  }
  std::string out;
  for (const std::string& elem : kept) out += "/" + elem;
  return out.empty() ? "/" : out;
}

}  // namespace

int Walk(int root, const std::string& rel, int flags, unsigned mode) {
  return walk(root, rel, flags, mode, nullptr);
}

bool AbsoluteLinkInside(int root, const std::string& rel) {
  int saved = errno;
  std::string text;
  int fd = walk(root, rel, O_PATH | O_CLOEXEC, 0, &text);
  bool refused = fd < 0 && errno == EXDEV && !text.empty();
  if (fd >= 0) ::close(fd);
  char at[PATH_MAX];
  std::string self = "/proc/self/fd/" + std::to_string(root);
  ssize_t n = refused ? ::readlink(self.c_str(), at, sizeof at) : -1;
  errno = saved;
  if (n <= 0 || at[0] != '/') return false;
  std::string top = cleaned(std::string_view(at, static_cast<std::size_t>(n)));
  std::string named = cleaned(text);
  if (top == "/") return true;
  return named == top ||
         (named.size() > top.size() && named.compare(0, top.size(), top) == 0 &&
          named[top.size()] == '/');
}

}  // namespace tarnwick::platform::below
