// Examine: the test of an archive. Reads the whole stream through a
// ChunkScanner and makes a Report of it: every file with its size, chunks,
// holes, overlaps and end; every payload's CRC-32 against its checksum;
// every path as the unpacker would take it on Linux and on Windows; and
// the structural error, if any, that ends the stream for the unpacker (the
// check ends there too). It writes nothing and holds no payload whole.
//
// A PayloadSink, when given, sees every payload piece as it passes, with
// the file it belongs to: the comparison with a restored tree reads the
// archive in the same pass.
#pragma once

#include <cstdint>
#include <string_view>

#include "tarnwick/check/findings.h"
#include "tarnwick/format/scanner.h"

namespace tarnwick::check {

class PayloadSink {
 public:
  virtual ~PayloadSink() = default;
  // A payload of `file` (an index into Report::files, whose path is
  // `path`) begins, at `offset` in the file.
  virtual void Begin(std::size_t file, std::string_view path,
                     std::uint64_t offset) = 0;
  // Its next `piece`.
  virtual void Piece(std::string_view piece) = 0;
  // An end chunk of `file`.
  virtual void End(std::size_t file) = 0;
};

Report Examine(ChunkScanner& scanner, PayloadSink* sink = nullptr);

}  // namespace tarnwick::check
