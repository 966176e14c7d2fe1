#include "tarnwick/pack/archive_writer.h"

#include <utility>

#include "tarnwick/files/io.h"
#include "tarnwick/format/encoder.h"

namespace tarnwick::pack {
namespace {

// Beyond one payload: the heads and end chunks of the many small files
// that share a write, and of the paths of common length.
constexpr std::size_t kRoomForHeads = std::size_t{64} << 10;

}  // namespace

ArchiveWriter::ArchiveWriter(platform::FileHandle out, std::string name,
                             std::size_t payload)
    : out_(out),
      name_(std::move(name)),
      capacity_(payload + kRoomForHeads),
      // Left uninitialised: pages that no payload reaches are never touched.
      buffer_(new char[capacity_]) {}

Error ArchiveWriter::reserve(std::size_t need) {
  if (failed_) return failed_;
  if (need > capacity_ - used_) {
    if (Error err = Flush()) return err;
  }
  if (need > capacity_) {
    capacity_ = need;
    buffer_.reset(new char[capacity_]);
  }
  return Error();
}

Error ArchiveWriter::Room(std::string_view path, std::size_t length,
                          char*& payload) {
  std::size_t head = PayloadChunkHead(path);
  if (Error err = reserve(head + length)) return err;
  payload = buffer_.get() + used_ + head;
  return Error();
}

void ArchiveWriter::AddPayload(std::string_view path, std::uint64_t offset,
                               std::size_t length) {
  EncodePayloadChunk(buffer_.get() + used_, path, offset, length);
  std::size_t size = PayloadChunkHead(path) + length;
  used_ += size;
  added_ += size;
}

Error ArchiveWriter::AddEnd(std::string_view path) {
  std::size_t size = EndChunkSize(path);
  if (Error err = reserve(size)) return err;
  EncodeEndChunk(buffer_.get() + used_, path);
  used_ += size;
  added_ += size;
  return Error();
}

Error ArchiveWriter::Flush() {
  if (failed_) return failed_;
  failed_ = files::Write(out_, name_, buffer_.get(), used_);
  used_ = 0;
  return failed_;
}

}  // namespace tarnwick::pack
