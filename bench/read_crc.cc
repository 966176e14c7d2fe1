// read_crc: the floor of the checker's test mode: a file read once in
// blocks of 1 MiB, each block handed to the program's CRC-32, and nothing
// else (no chunk is decoded). Prints the CRC-32 of the whole file.
//
//   read_crc FILE
//
// Exit status: 0 on success, 1 on any failure, with a line on standard
// error.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "tarnwick/checksum/crc32.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: read_crc FILE\n");
    return 1;
  }
  int fd = ::open(argv[1], O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    std::fprintf(stderr, "read_crc: %s: %s\n", argv[1], std::strerror(errno));
    return 1;
  }
  constexpr std::size_t kBlock = std::size_t{1} << 20;
  std::unique_ptr<char[]> block(new char[kBlock]);
  std::uint32_t crc = 0;
  for (;;) {
    ssize_t n = ::read(fd, block.get(), kBlock);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      std::fprintf(stderr, "read_crc: %s: %s\n", argv[1], std::strerror(errno));
      return 1;
    }
    if (n == 0) break;
    crc = tarnwick::Crc32Update(crc, block.get(), static_cast<std::size_t>(n));
  }
  std::printf("%08x\n", static_cast<unsigned>(crc));
  return 0;
}
