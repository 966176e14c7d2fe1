// The platform layer on Linux (openat2, O_PATH, /proc and cgroup v2 are
// Linux's own).
#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "tarnwick/messages/reasons.h"
#include "tarnwick/platform/below_linux.h"
#include "tarnwick/platform/platform.h"

namespace tarnwick::platform {
namespace {

// The system's text for `err`. Unlike strerror, strerror_r may be called
// from any thread; glibc's form, which the compilers select on Linux,
// returns the text.
std::string reason(int err) {
  char buffer[256];
  return ::strerror_r(err, buffer, sizeof buffer);
}

// A failure of the system.
Error failure(int err) { return Error::New(reason(err)); }

int fd(FileHandle file) { return static_cast<int>(file); }

// A failure to reach `rel` below the target: the system's own, but for a
// resolution that would have left the target (or that met an absolute
// link, which is never followed, however it ends), and a directory where
// a file was to be opened for writing; a name that names nothing says so
// in its code.
Error belowFailure(const TargetDir& target, const std::string& rel, int err) {
  if (err == EXDEV) {
    return Error::New(below::AbsoluteLinkInside(fd(target.handle), rel)
                          ? reasons::kThroughAbsoluteLink
                          : reasons::kOutside);
  }
  if (err == EISDIR) return Error::New(reasons::kIsADirectory);
  if (err == ENOENT) return Error::New(reason(err), Error::Code::kMissing);
  return failure(err);
}

FileId idOf(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev),
          static_cast<std::uint64_t>(st.st_ino)};
}

// Opens `rel` below the target, links followed while they stay inside, in
// the way decided when the target was opened: -1 with errno on failure.
int openBelow(const TargetDir& target, const std::string& rel, int flags,
              unsigned mode) {
  int root = fd(target.handle);
  return target.walk ? below::Walk(root, rel, flags, mode)
                     : below::Open(root, rel, flags, mode);
}

// The directory that holds `rel` below the target, opened only to reach
// into it (the target's own handle when `rel` has one element), and the
// last element's name: -1 with errno when it cannot be reached.
int openParent(const TargetDir& target, const std::string& rel,
               std::string& name) {
  std::size_t slash = rel.rfind('/');
  name = slash == std::string::npos ? rel : rel.substr(slash + 1);
  if (slash == std::string::npos) return fd(target.handle);
  return openBelow(target, rel.substr(0, slash),
                   O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
}

// Closes what openParent opened.
void closeParent(const TargetDir& target, int parent) {
  if (parent != fd(target.handle)) ::close(parent);
}

// Flags of an open for writing. Non-blocking, so that nothing waits on a
// FIFO; only regular files get this far, where the flag changes nothing.
constexpr int kWriteFlags = O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// Set by the first WriteStdout that fails.
std::atomic<bool> stdoutFailed{false};

bool writeAll(int to, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(to, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// The first `max` bytes of a small system file such as /proc/meminfo; ""
// when it cannot be read.
std::string readSystemFile(const char* path, std::size_t max = 8192) {
  int f = ::open(path, O_RDONLY | O_CLOEXEC);
  if (f < 0) return "";
  std::string text(max, '\0');
  std::size_t got = 0;
  while (got < max) {
    ssize_t n = ::read(f, text.data() + got, max - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(f);
  text.resize(got);
  return text;
}

// The number after `key` in `text` (as in "MemAvailable: 123 kB"); false
// when there is none.
bool numberAfter(const std::string& text, std::string_view key,
                 std::uint64_t& value) {
  std::size_t at = text.find(key);
  if (at == std::string::npos) return false;
  const char* start = text.c_str() + at + key.size();
  char* end = nullptr;
  errno = 0;
  value = std::strtoull(start, &end, 10);
  return end != start && errno == 0;
}

// Memory left below the limit of the process's cgroup (version 2), if it
// has one.
bool cgroupRoom(std::uint64_t& room) {
  std::string self = readSystemFile("/proc/self/cgroup");
  std::size_t at = self.find("0::");
  if (at == std::string::npos) return false;
  std::string dir = self.substr(at + 3, self.find('\n', at) - at - 3);
  std::string base = "/sys/fs/cgroup" + (dir == "/" ? "" : dir);
  std::uint64_t limit = 0;
  std::uint64_t used = 0;
  if (!numberAfter(readSystemFile((base + "/memory.max").c_str()), "",
                   limit) ||
      !numberAfter(readSystemFile((base + "/memory.current").c_str()), "",
                   used)) {
    return false;  // no such files, or the limit is "max"
  }
  room = limit > used ? limit - used : 0;
  return true;
}

class PosixConsole : public Console {
 public:
  bool Write(std::string_view text) override {
    return writeAll(STDERR_FILENO, text);
  }
  // Writes reach the stream at once; there is nothing to flush.
  void Flush() override {}
  int Width() override {
    for (int stream : {STDOUT_FILENO, STDERR_FILENO}) {
      winsize size{};
      if (::ioctl(stream, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        return size.ws_col;
      }
    }
    return 0;
  }
  unsigned CodePage() override { return 0; }
};

}  // namespace

void Start() {
  // A standard stream that was closed is held by the null device, opened
  // the other way round (standard input for writing, the others for
  // reading), so that using it still fails and no file that the program
  // opens takes its number: no status line or message lands in a restored
  // file.
  for (int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (::fcntl(stream, F_GETFD) != -1 || errno != EBADF) continue;
    int held = ::open("/dev/null",
                      stream == STDIN_FILENO ? O_WRONLY : O_RDONLY);
    if (held >= 0 && held != stream) {
      ::dup2(held, stream);
      ::close(held);
    }
  }
  // Without these, a write to a pipe nobody reads, or past the file-size
  // limit, would end the process silently instead of failing.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) == 0 &&
      files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
  }
#ifdef M_ARENA_MAX
  // One heap for all threads: the worker's records then come from the
  // main heap, which grows 128 KiB at a time; an arena of its own would
  // grow by the page, a call to mprotect each (hundreds for an archive of
  // many small files).
  ::mallopt(M_ARENA_MAX, 1);
#endif
}

std::uint64_t OpenFileLimit() {
  // Descriptors of the process's own: its standard streams, the input,
  // the target, and the directories a walk below it holds on the way.
  constexpr rlim_t kOwn = 16;
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == RLIM_INFINITY) {
    return UINT64_MAX;
  }
  return files.rlim_cur > kOwn ? files.rlim_cur - kOwn : 0;
}

std::uint64_t AvailableMemory() {
  std::uint64_t available = 0;
  if (numberAfter(readSystemFile("/proc/meminfo"), "MemAvailable:",
                  available)) {
    available *= 1024;
  } else {
    long pages = ::sysconf(_SC_AVPHYS_PAGES);
    long page = ::sysconf(_SC_PAGESIZE);
    available = pages > 0 && page > 0 ? static_cast<std::uint64_t>(pages) *
                                            static_cast<std::uint64_t>(page)
                                      : UINT64_MAX;
  }
  std::uint64_t room = 0;
  if (cgroupRoom(room)) available = std::min(available, room);
  return available;
}

FileKind Stat(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    return FileKind::kUnknown;
  }
  return S_ISDIR(st.st_mode) ? FileKind::kDirectory : FileKind::kOther;
}

Error Mkdir(const std::string& path) {
  if (::mkdir(path.c_str(), 0777) != 0) return failure(errno);
  return Error();
}

std::string NotADirectoryReason() { return reason(ENOTDIR); }

Error OpenTargetDir(const std::string& path, TargetDir& target) {
  int f;
  do {
    f = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  } while (f < 0 && errno == EINTR);
  if (f < 0) return failure(errno);
  target.handle = f;
  target.walk = !below::KernelResolves(f);
  return Error();
}

void CloseTargetDir(TargetDir& target) {
  if (target.handle >= 0) ::close(fd(target.handle));
  target.handle = -1;
}

Error MkdirBelow(const TargetDir& target, const std::string& rel) {
  int found = openBelow(target, rel, O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
  if (found >= 0) {
    ::close(found);
    return Error();
  }
  if (errno != ENOENT) return belowFailure(target, rel, errno);
  // Missing: made in its parent, which was reached the same way.
  std::string name;
  int parent = openParent(target, rel, name);
  if (parent < 0) return belowFailure(target, rel, errno);
  int made = ::mkdirat(parent, name.c_str(), 0777);
  int err = errno;
  closeParent(target, parent);
  if (made != 0 && err != EEXIST) return failure(err);
  // Made, or made by someone else meanwhile: it must now be a directory
  // inside the target.
  found = openBelow(target, rel, O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
  if (found < 0) return belowFailure(target, rel, errno);
  ::close(found);
  return Error();
}

Error CreateBelow(const TargetDir& target, const std::string& rel,
                  FileHandle& file) {
  int f = openBelow(target, rel, kWriteFlags | O_CREAT | O_EXCL, 0644);
  if (f < 0 && errno == EEXIST) {
    return Error::New(reason(EEXIST), Error::Code::kExists);
  }
  if (f < 0) return belowFailure(target, rel, errno);
  file = f;
  return Error();
}

Error LookBelow(const TargetDir& target, const std::string& rel,
                FileHandle& look) {
  int f = openBelow(target, rel, O_PATH | O_CLOEXEC, 0);
  if (f < 0) return belowFailure(target, rel, errno);
  look = f;
  return Error();
}

// A descriptor of O_PATH cannot be opened again from itself without /proc:
// the name is reached again.
Error ReopenBelow(const TargetDir& target, const std::string& rel,
                  FileHandle, Access access, FileHandle& file) {
  int flags = access == Access::kWrite
                  ? kWriteFlags
                  : O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  int f = openBelow(target, rel, flags, 0);
  if (f < 0) return belowFailure(target, rel, errno);
  file = f;
  return Error();
}

Error Describe(FileHandle file, Description& description) {
  struct stat st {};
  if (::fstat(fd(file), &st) != 0) return failure(errno);
  description.kind = S_ISREG(st.st_mode)   ? HandleKind::kRegular
                     : S_ISDIR(st.st_mode) ? HandleKind::kDirectory
                                           : HandleKind::kOther;
  description.id = idOf(st);
  description.links = st.st_nlink;
  description.size = static_cast<std::uint64_t>(st.st_size);
  return Error();
}

namespace {

// What a directory entry's type says, or, where the file system gives
// none, what the entry itself is (never followed).
EntryKind entryKind(int dir, const char* name, unsigned char type) {
  if (type == DT_UNKNOWN) {
    struct stat st {};
    if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      return EntryKind::kOther;
    }
    type = S_ISDIR(st.st_mode)   ? DT_DIR
           : S_ISREG(st.st_mode) ? DT_REG
           : S_ISLNK(st.st_mode) ? DT_LNK
                                 : DT_FIFO;
  }
  switch (type) {
    case DT_DIR: return EntryKind::kDirectory;
    case DT_REG: return EntryKind::kFile;
    case DT_LNK: return EntryKind::kLink;
    default: return EntryKind::kOther;
  }
}

// The entries of the open directory `dir`, read from its descriptor
// (getdents64), which is left open. Large directories are read in
// buffers of 64 KiB.
Error listEntries(int dir, std::vector<DirEntry>& entries) {
  alignas(dirent64) char buffer[64 * 1024];
  for (;;) {
    ssize_t n = ::getdents64(dir, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return failure(errno);
    if (n == 0) return Error();
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const dirent64*>(buffer + at);
      at += e->d_reclen;
      std::string_view name = e->d_name;
      if (name == "." || name == "..") continue;
      entries.push_back({std::string(name), entryKind(dir, e->d_name, e->d_type)});
    }
  }
}

// Opens one element in a directory, never following a link there.
Error openIn(FileHandle dir, const std::string& name, int flags,
             FileHandle& out) {
  int f;
  do {
    f = ::openat(fd(dir), name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC);
  } while (f < 0 && errno == EINTR);
  if (f < 0) {
    int err = errno;
    // O_DIRECTORY tells a link it does not follow as no directory.
    struct stat st {};
    if (err == ELOOP || (err == ENOTDIR && ::fstatat(fd(dir), name.c_str(), &st,
                                                     AT_SYMLINK_NOFOLLOW) == 0 &&
                         S_ISLNK(st.st_mode))) {
      return Error::New(reasons::kLinkNotFollowed);
    }
    return failure(err);
  }
  out = f;
  return Error();
}

}  // namespace

Error ListBelow(const TargetDir& target, const std::string& rel,
                std::vector<DirEntry>& entries) {
  int f = openBelow(target, rel, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (f < 0) return belowFailure(target, rel, errno);
  Error err = listEntries(f, entries);
  ::close(f);
  return err;
}

Error OpenWalkRoot(const std::string& path, FileHandle& dir) {
  int f;
  do {
    f = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (f < 0 && errno == EINTR);
  if (f < 0) return failure(errno);
  dir = f;
  return Error();
}

Error OpenDirectoryIn(FileHandle dir, const std::string& name,
                      FileHandle& out) {
  return openIn(dir, name, O_RDONLY | O_DIRECTORY, out);
}

Error OpenFileIn(FileHandle dir, const std::string& name, FileHandle& file) {
  return openIn(dir, name, O_RDONLY | O_NONBLOCK | O_NOCTTY, file);
}

std::string LinkReason() { return reasons::kLinkNotFollowed; }

Error ListDirectory(FileHandle dir, std::vector<DirEntry>& entries) {
  return listEntries(fd(dir), entries);
}

Error ReadAt(FileHandle file, std::uint64_t offset, char* data,
             std::size_t n, std::size_t& got) {
  got = 0;
  for (;;) {
    ssize_t r = ::pread(fd(file), data, n, static_cast<off_t>(offset));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return failure(errno);
    got = static_cast<std::size_t>(r);
    return Error();
  }
}

// A directory is reached afresh for each file: nothing is held open.
void ClosedBelow(const TargetDir&, const std::string&) {}

bool Identify(FileHandle file, FileId& id) {
  struct stat st {};
  if (::fstat(fd(file), &st) != 0) return false;
  id = idOf(st);
  return true;
}

// A file's device and inode come with one call whatever made it.
bool IdentifyMade(const TargetDir&, FileHandle file, FileId& id) {
  return Identify(file, id);
}

Error ReplaceBelow(const TargetDir& target, const std::string& rel,
                   FileHandle& file) {
  std::string name;
  int parent = openParent(target, rel, name);
  if (parent < 0) return belowFailure(target, rel, errno);
  // The name itself goes, whatever it is (a symbolic link too), and a new
  // file takes its place, never anything that stands there meanwhile.
  int f = -1;
  if (::unlinkat(parent, name.c_str(), 0) == 0 || errno == ENOENT) {
    do {
      f = ::openat(parent, name.c_str(),
                   kWriteFlags | O_CREAT | O_EXCL | O_NOFOLLOW, 0644);
    } while (f < 0 && errno == EINTR);
  }
  int err = errno;
  closeParent(target, parent);
  if (f < 0) return failure(err);
  file = f;
  return Error();
}

Error Truncate(FileHandle file) {
  while (::ftruncate(fd(file), 0) != 0) {
    if (errno != EINTR) return failure(errno);
  }
  return Error();
}

Error Seek(FileHandle file, std::uint64_t offset) {
  if (::lseek(fd(file), static_cast<off_t>(offset), SEEK_SET) < 0) {
    return failure(errno);
  }
  return Error();
}

Error WriteSome(FileHandle file, const char* data, std::size_t n,
                std::size_t& put) {
  for (;;) {
    ssize_t wrote = ::write(fd(file), data, n);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0) return failure(errno);
    put = static_cast<std::size_t>(wrote);
    return Error();
  }
}

// Linux releases the descriptor whatever close returns, EINTR included:
// it is never closed again, and any failure is reported.
Error Close(FileHandle file) {
  if (::close(fd(file)) != 0) return failure(errno);
  return Error();
}

ReadResult InputStream::Read(char* buf, std::size_t n) {
  for (;;) {
    ssize_t got = ::read(fd(handle_), buf, n);
    if (got > 0) return {static_cast<std::size_t>(got), ReadResult::kOk};
    if (got == 0) return {0, ReadResult::kEnd};
    if (errno != EINTR) {
      if (!failure_) failure_ = failure(errno);
      return {0, ReadResult::kFail};
    }
  }
}

std::size_t InputStream::Ready() {
  int held = 0;
  if (::ioctl(fd(handle_), FIONREAD, &held) != 0 || held < 0) return 0;
  return static_cast<std::size_t>(held);
}

namespace {

// Two mappings of one memfd, side by side in one reserved range.
class MirroredRing : public RingMemory {
 public:
  MirroredRing(char* data, std::size_t size) : data_(data), size_(size) {}
  MirroredRing(const MirroredRing&) = delete;
  MirroredRing& operator=(const MirroredRing&) = delete;
  ~MirroredRing() override { ::munmap(data_, 2 * size_); }
  char* data() const override { return data_; }
  std::size_t size() const override { return size_; }
  bool mirrored() const override { return true; }

 private:
  char* data_;
  std::size_t size_;
};

}  // namespace

std::unique_ptr<RingMemory> MirroredMemory(std::size_t size) {
#ifdef MFD_CLOEXEC
  auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  if (size == 0 || size > SIZE_MAX / 2 - page) return nullptr;
  size = (size + page - 1) / page * page;
  int memory = ::memfd_create("read-ahead", MFD_CLOEXEC);
  if (memory < 0) return nullptr;
  void* range = MAP_FAILED;
  if (::ftruncate(memory, static_cast<off_t>(size)) == 0) {
    range = ::mmap(nullptr, 2 * size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS,
                   -1, 0);
  }
  bool mapped = range != MAP_FAILED;
  char* data = static_cast<char*>(range);
  for (int copy = 0; mapped && copy < 2; ++copy) {
    mapped = ::mmap(data + copy * size, size, PROT_READ | PROT_WRITE,
                    MAP_SHARED | MAP_FIXED, memory, 0) != MAP_FAILED;
  }
  ::close(memory);
  if (!mapped) {
    if (range != MAP_FAILED) ::munmap(range, 2 * size);
    return nullptr;
  }
  return std::make_unique<MirroredRing>(data, size);
#else
  (void)size;
  return nullptr;
#endif
}

Error OpenInput(const std::string& path, FileHandle& file) {
  int f;
  do {
    f = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (f < 0 && errno == EINTR);
  if (f < 0) return failure(errno);
  file = f;
  return Error();
}

FileHandle StandardInput() { return STDIN_FILENO; }

Error CreateOutput(const std::string& path, FileHandle& file) {
  int f;
  do {
    f = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } while (f < 0 && errno == EINTR);
  if (f < 0) return failure(errno);
  file = f;
  return Error();
}

FileHandle StandardOutput() { return STDOUT_FILENO; }

FileHandle StandardError() { return STDERR_FILENO; }

bool IsTerminal(FileHandle file) { return ::isatty(fd(file)) == 1; }

void WidenPipe(FileHandle file) {
#ifdef F_SETPIPE_SZ
  // Linux: 1 MiB instead of 64 KiB halves the number of reads. Above
  // /proc/sys/fs/pipe-max-size the system refuses, and nothing changes.
  constexpr int kPipeBufferSize = 1 << 20;
  struct stat st {};
  if (::fstat(fd(file), &st) == 0 && S_ISFIFO(st.st_mode)) {
    ::fcntl(fd(file), F_SETPIPE_SZ, kPipeBufferSize);
  }
#else
  (void)file;
#endif
}

Error FileSize(FileHandle file, std::int64_t& size) {
  struct stat st {};
  if (::fstat(fd(file), &st) != 0) return failure(errno);
  size = st.st_size;
  return Error();
}

bool WriteStdout(std::string_view text) {
  if (writeAll(STDOUT_FILENO, text)) return true;
  stdoutFailed.store(true, std::memory_order_relaxed);
  return false;
}

bool StdoutFailed() { return stdoutFailed.load(std::memory_order_relaxed); }

bool WriteStderr(std::string_view text) {
  return writeAll(STDERR_FILENO, text);
}

Console& StderrConsole() {
  static PosixConsole console;
  return console;
}

std::vector<std::string> Arguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

void ExitProcess(int status) { ::_exit(status & 0xFF); }

}  // namespace tarnwick::platform
