/*
 * Wraps the platform's calls on paths and open handles so that a failure carries its operation
 * word and path, and evens out what systems do differently. Offsets are checked against the signed
 * 64-bit limit before they reach the platform, and partial writes are repeated until all bytes are
 * stored. No state is shared between the calls; the write position belongs to the open file, so a
 * Seek decides where the next Write lands.
 */
#include "tarnwick/files/io.h"

#include "tarnwick/files/named.h"
#include "tarnwick/messages/heads.h"
#include "tarnwick/messages/reasons.h"

namespace tarnwick::files {
namespace {

// Positions and offsets are signed 64-bit numbers on every system.
constexpr std::uint64_t kLargestPosition = INT64_MAX;

}  // namespace

Error Mkdir(const std::string& path) {
  return Named(heads::kMkdir, path, platform::Mkdir(path));
}

Error OpenInput(const std::string& path, platform::FileHandle& file,
                platform::HandleKind* kind) {
  if (Error err = platform::OpenInput(path, file)) {
    return Named(heads::kOpen, path, err);
  }
  // A directory opens on some systems and fails only when it is read;
  // a handle the system cannot describe (a device, on some systems) is
  // read as a stream.
  platform::Description description;
  // A failed description is no error here: the handle stays open and counts as kOther.
  if (platform::Describe(file, description)) {
    description.kind = platform::HandleKind::kOther;
  }
  if (description.kind == platform::HandleKind::kDirectory) {
    Release(file);
    // The handle is already closed, so -1 keeps the caller from using or closing it again.
    file = -1;
    return Error::Path(heads::kOpen, path, reasons::kIsADirectory);
  }
  if (kind != nullptr) *kind = description.kind;
  return Error();
}

Error OpenWalkRoot(const std::string& path, platform::FileHandle& dir) {
  return Named(heads::kOpen, path, platform::OpenWalkRoot(path, dir));
}

Error CreateOutput(const std::string& path, platform::FileHandle& file) {
  return Named(heads::kOpen, path, platform::CreateOutput(path, file));
}

Error FileSize(platform::FileHandle file, const std::string& path,
               std::int64_t& size) {
  return Named(heads::kStat, path, platform::FileSize(file, size));
}

Error ReadAt(platform::FileHandle file, const std::string& path,
             std::uint64_t offset, char* data, std::size_t n,
             std::size_t& got) {
  got = 0;
  // Such an offset reads as the end of the file: 2^63 gives `got` 0 and no error, whereas Seek
  // refuses the same offset.
  if (offset > kLargestPosition) return Error();
  return Named(heads::kRead, path,
               platform::ReadAt(file, offset, data, n, got));
}

Error Truncate(platform::FileHandle file, const std::string& path) {
  return Named(heads::kOpen, path, platform::Truncate(file));
}

Error PositionError(const std::string& path, std::uint64_t offset) {
  if (offset <= kLargestPosition) return Error();
  return Error::Path(heads::kSeek, path, reasons::kInvalidArgument);
}

Error Seek(platform::FileHandle file, const std::string& path,
           std::uint64_t offset) {
  if (Error err = PositionError(path, offset)) return err;
  return Named(heads::kSeek, path, platform::Seek(file, offset));
}

Error Write(platform::FileHandle file, const std::string& path,
            const char* data, std::size_t n) {
  // The system may take fewer bytes than asked: of 10 bytes, a first `put` of 4 leaves 6 for the
  // next round. With `n` 0 the platform is not called at all.
  while (n > 0) {
    std::size_t put = 0;
    if (Error err = platform::WriteSome(file, data, n, put)) {
      return Named(heads::kWrite, path, err);
    }
    // Without this check, a call that stores nothing and reports nothing would repeat forever.
    if (put == 0) return Error::New(reasons::kShortWrite);
    data += put;
    n -= put;
  }
  return Error();
}

void Release(platform::FileHandle file) {
  static_cast<void>(platform::Close(file));
}

Error Close(platform::FileHandle file, const std::string& path) {
  return Named(heads::kWrite, path, platform::Close(file));
}

}  // namespace tarnwick::files
