// floor: the least work that a one-thread unpacker of xbstream archives
// holding each payload whole can do, as the benchmark's point of comparison.
//
//   floor ARCHIVE DIR     ("-" as ARCHIVE reads standard input)
//
// The input is read in blocks of 1 MiB (a pipe is widened to 1 MiB first);
// each payload is gathered whole into one buffer, which grows to the largest
// payload; per file there is one openat(O_CREAT | O_TRUNC) at its first
// chunk, one write per payload (pwrite at the payload's offset) and one
// close at its end chunk; each directory is made once. No checksum, no
// cleaning or checking of paths: this is no unpacker for untrusted input.
// Chunks of unknown type are read past.
//
// Exit status: 0 on success, 1 on any failure, with a line on standard
// error.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

constexpr std::size_t kBlock = std::size_t{1} << 20;
constexpr std::size_t kHead = 14;           // magic, flags, type, path length
constexpr std::size_t kPayloadFields = 20;  // length, offset, checksum

[[noreturn]] void die(const char* what, std::string_view name) {
  std::fprintf(stderr, "floor: %s %.*s: %s\n", what,
               static_cast<int>(name.size()), name.data(),
               errno != 0 ? std::strerror(errno) : "malformed archive");
  std::exit(1);
}

std::uint64_t le(const char* p, int n) {
  std::uint64_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(p[i]);
  return v;
}

// The input, read in blocks; [begin, end) of `block` is not consumed yet.
struct Input {
  int fd;
  std::vector<char> block = std::vector<char>(kBlock);
  std::size_t begin = 0, end = 0;

  // Reads at most `n` bytes into `to`; 0 at the end of the input.
  std::size_t read(char* to, std::size_t n) const {
    ssize_t got;
    do got = ::read(fd, to, n); while (got < 0 && errno == EINTR);
    if (got < 0) die("read", "input");
    return static_cast<std::size_t>(got);
  }

  // Makes `n` (at most kBlock) bytes lie together in the block; false when
  // the input ends first.
  bool have(std::size_t n) {
    if (end - begin >= n) return true;
    std::memmove(block.data(), block.data() + begin, end - begin);
    end -= begin;
    begin = 0;
    while (end < n) {
      std::size_t got = read(block.data() + end, kBlock - end);
      if (got == 0) return false;
      end += got;
    }
    return true;
  }

  // Fills `to` with the next `n` bytes: first what the block holds, the
  // rest read straight into `to`, at most a block per read.
  void gather(char* to, std::size_t n) {
    std::size_t take = n < end - begin ? n : end - begin;
    std::memcpy(to, block.data() + begin, take);
    begin += take;
    for (std::size_t got; take < n; take += got) {
      got = read(to + take, n - take < kBlock ? n - take : kBlock);
      if (got == 0) die("read", "input");
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: floor ARCHIVE DIR\n");
    return 1;
  }
  Input in{std::strcmp(argv[1], "-") == 0 ? 0 : ::open(argv[1], O_RDONLY)};
  if (in.fd < 0) die("open", argv[1]);
  struct stat st {};
  if (::fstat(in.fd, &st) == 0 && S_ISFIFO(st.st_mode)) {
    ::fcntl(in.fd, F_SETPIPE_SZ, static_cast<int>(kBlock));
  }
  if (::mkdir(argv[2], 0777) != 0 && errno != EEXIST) die("mkdir", argv[2]);
  int dir = ::open(argv[2], O_RDONLY | O_DIRECTORY);
  if (dir < 0) die("open", argv[2]);

  std::unordered_map<std::string, int> files;
  std::unordered_set<std::string> dirs;
  std::vector<char> payload;
  std::string path;
  while (in.have(1)) {
    errno = 0;
    if (!in.have(kHead) || std::memcmp(in.block.data() + in.begin, "XBSTCK01", 8) != 0) {
      die("chunk", "header");
    }
    const char* head = in.block.data() + in.begin;
    char type = head[9];
    std::size_t pathLen = le(head + 10, 4);
    std::size_t fields = type == 'E' ? 0 : kPayloadFields;
    if (kHead + pathLen + fields > kBlock || !in.have(kHead + pathLen + fields)) {
      die("chunk", "header");
    }
    head = in.block.data() + in.begin;
    path.assign(head + kHead, pathLen);
    in.begin += kHead + pathLen + fields;

    auto [file, first] = files.try_emplace(path, -1);
    if (first) {
      for (std::size_t slash = path.find('/'); slash != std::string::npos;
           slash = path.find('/', slash + 1)) {
        std::string parent = path.substr(0, slash);
        if (dirs.insert(parent).second && ::mkdirat(dir, parent.c_str(), 0777) != 0 &&
            errno != EEXIST) {
          die("mkdir", parent);
        }
      }
      file->second = ::openat(dir, path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (file->second < 0) die("open", path);
    }
    if (type == 'E') {
      ::close(file->second);
      continue;
    }
    std::uint64_t len = le(head + kHead + pathLen, 8);
    std::uint64_t offset = le(head + kHead + pathLen + 8, 8);
    if (payload.size() < len) payload.resize(len);
    in.gather(payload.data(), len);
    if (type == 'P' && len > 0 &&
        ::pwrite(file->second, payload.data(), len, static_cast<off_t>(offset)) !=
            static_cast<ssize_t>(len)) {
      die("write", path);
    }
  }
  return 0;
}
