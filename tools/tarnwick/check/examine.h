// Examine: the test of an archive. Reads the whole stream through a
// ChunkScanner and runs the extractor's own decisions for each chunk
// (extract/restore.h) on a model of the file system of each system
// (extract/model_target.h), as a restore into an empty directory there
// would, recording each decision instead of stopping at the first; it
// checks every payload's CRC-32 the same way, and makes a Report: every
// file with its size, chunks, holes, overlaps and end, and what each
// system's restore would meet. The structural error, if any, ends the
// stream for the unpacker, and the check ends there too. It writes
// nothing and holds no payload whole.
//
// A PayloadSink, when given, sees every payload piece that the host's
// restore writes, as it passes, with the file it belongs to: the
// comparison with a restored tree reads the archive in the same pass.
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

// What a restore needs of the machine that it runs on, as this one has
// it: the memory that the reader may take for one payload, the files that
// may be open at once, and the largest file that its file systems hold
// for certain. A restore that needs more is told by a note.
struct Machine {
  std::uint64_t payloadMemory = UINT64_MAX;
  std::uint64_t openFiles = UINT64_MAX;
  std::uint64_t largestFile = UINT64_MAX;
};

// The largest file that the common file systems all hold: 16 TiB less
// 64 KiB (NTFS with 4 KiB clusters; ext4 with 4 KiB blocks holds 16 TiB
// less 4 KiB). A larger one depends on the file system that the restore
// writes to.
inline constexpr std::uint64_t kLargestCommonFile =
    (std::uint64_t{1} << 44) - (std::uint64_t{1} << 16);

// This machine as the unpacker meets it now: the reader's bound on one
// payload's buffer (format/decoder.h) of the memory available, the files
// it may hold open, and kLargestCommonFile.
Machine ThisMachine();

// `judged`: the systems on which a restore is judged (findings.h). The
// findings and the files go to `writer` as they are made; the Report
// returned holds the files and the counts.
Report Examine(ChunkScanner& scanner, unsigned judged, const Machine& machine,
               ReportWriter& writer, PayloadSink* sink = nullptr);

}  // namespace tarnwick::check
