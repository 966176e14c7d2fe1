/*
 * Collects writes in a 1 MiB buffer in front of a stdio stream whose own buffering is off. Write
 * flushes when new bytes do not fit, and Close flushes the remainder. Both reach the stream
 * through writeThrough, so bytes leave in the order given.
 */
#include "xbgen/output.h"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace xbgen {
namespace {

using tarnwick::Error;

constexpr std::size_t kBufferSize = 1 << 20;

std::string reason(int err) {
  return err != 0 ? std::strerror(err) : "unknown error";
}

}  // namespace

Error Output::Open(const std::string& path, std::unique_ptr<Output>& output) {
  std::FILE* file = stdout;
  if (path == "-") {
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);
#endif
  } else {
    errno = 0;
    file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return Error::Path("open", path, reason(errno));
  }
  // Our own buffer does the gathering; the stream's would only copy again.
  std::setvbuf(file, nullptr, _IONBF, 0);
  output.reset(new Output(file, path));
  return Error();
}

Output::Output(std::FILE* file, std::string path)
    : file_(file), path_(std::move(path)), buffer_(new char[kBufferSize]) {}

Output::~Output() {
  if (file_ != nullptr && file_ != stdout) std::fclose(file_);
}

Error Output::Write(const char* data, std::size_t n) {
  // used_ never exceeds kBufferSize, so the subtraction cannot wrap, whatever n is. With used_ at
  // 1048000, 576 bytes still fit and 577 flush first.
  if (n <= kBufferSize - used_) {
    std::memcpy(buffer_.get() + used_, data, n);
    used_ += n;
    return Error();
  }
  if (Error err = flush()) return err;
  // The buffer is empty here, so writing directly cannot overtake earlier bytes.
  if (n >= kBufferSize) return writeThrough(data, n);
  std::memcpy(buffer_.get(), data, n);
  used_ = n;
  return Error();
}

Error Output::Close() {
  Error err = flush();
  errno = 0;
  int failed = file_ == stdout ? std::fflush(file_) : std::fclose(file_);
  // A flush error takes precedence, but the file is closed either way.
  if (failed != 0 && !err) err = Error::Path("write", path_, reason(errno));
  // Keeps the destructor from closing the file again.
  file_ = nullptr;
  return err;
}

Error Output::flush() {
  std::size_t n = used_;
  // Reset before writing, so a failed flush drops its bytes and Close does not send them again.
  used_ = 0;
  return writeThrough(buffer_.get(), n);
}

Error Output::writeThrough(const char* data, std::size_t n) {
  // Cleared so that a failure that sets no errno reads "unknown error", not a stale reason.
  errno = 0;
  if (n > 0 && std::fwrite(data, 1, n, file_) != n) {
    return Error::Path("write", path_, reason(errno));
  }
  return Error();
}

}  // namespace xbgen
