// ArchiveWriter: the chunks of an archive gathered in one buffer and
// written to the archive's handle in large writes.
//
// The buffer holds one payload of the largest size and a little more for
// the heads and end chunks around it, so that many small files go out in
// one write and a large file in about one write per payload. A payload is
// read straight into the buffer, where Room says, and its chunk is then
// encoded around it (format/encoder.h): no byte is copied. A path too long
// for that room grows the buffer to fit it once.
//
// Writing fails for good: after an error nothing more is written, and
// every later call reports the same error.
//
// Threads: one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "tarnwick/messages/error_value.h"
#include "tarnwick/platform/platform.h"

namespace tarnwick::pack {

class ArchiveWriter {
 public:
  // `out` is open for writing; `name` is how write errors name it.
  ArchiveWriter(platform::FileHandle out, std::string name,
                std::size_t payload);

  // Where the `length` (at most the payload size) bytes of the next
  // payload chunk of `path` are to be read; what the buffer holds is
  // written first when they would not fit. Error: "write <name>: ...".
  Error Room(std::string_view path, std::size_t length, char*& payload);

  // REQUIRES: Room for `path`, and `length` bytes, at most as many as Room
  // was asked for, read where it said. Adds the payload chunk of `path`
  // at `offset`.
  void AddPayload(std::string_view path, std::uint64_t offset,
                  std::size_t length);

  // Adds the end chunk of `path`.
  Error AddEnd(std::string_view path);

  // Writes what the buffer holds.
  Error Flush();

  // The bytes of the chunks added so far.
  std::uint64_t Added() const { return added_; }

 private:
  // Makes room for `need` bytes, writing the buffer first when they
  // would not fit.
  Error reserve(std::size_t need);

  platform::FileHandle out_;
  std::string name_;
  std::size_t capacity_;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
  std::uint64_t added_ = 0;
  Error failed_;
};

}  // namespace tarnwick::pack
