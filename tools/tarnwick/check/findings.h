// What a check of an archive finds: the files it names, with what each
// one's chunks make of it, and what was found on the way.
//
// A finding carries the byte position of the chunk that shows it, the
// systems whose restore found it (the extractor's decisions run once for
// each, extract/restore.h), and those on which it stops a restore: there
// the unpacker, run into an empty target, would end with a failure. The
// check judges a restore on the systems it is asked about: a finding that
// stops one of them is a problem; every other finding is a note (what
// stops a restore only elsewhere, holes, overlaps, other spellings of a
// path, accepted chunks of unknown type, and what depends on the machine
// rather than on the archive).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tarnwick/index/block_vector.h"
#include "tarnwick/pathrules/flavour.h"

namespace tarnwick::check {

// Systems, as a bit set.
inline constexpr unsigned kLinux = 1;
inline constexpr unsigned kWindows = 2;
inline constexpr unsigned kBoth = kLinux | kWindows;

constexpr unsigned BitOf(pathrules::Flavour flavour) {
  return flavour == pathrules::Flavour::kWindows ? kWindows : kLinux;
}
inline constexpr unsigned kHere = BitOf(pathrules::kHostFlavour);

enum class Kind {
  kStructure,     // the stream itself: the unpacker reads no further
  kChecksum,      // a payload whose CRC-32 differs from its checksum
  kAfterEnd,      // a payload for a file that its end chunk closed
  kNoEnd,         // a file that no end chunk closed
  kRefused,       // a path the unpacker refuses
  kSameFile,      // a path that reaches a file named before
  kMakeDir,       // a path whose directories cannot be made
  kOpen,          // a path whose file cannot be opened
  kWrite,         // a seek or a write that fails
  kHole,          // a note: a range of a file that no payload covers
  kOverlap,       // a note: a payload over bytes an earlier one wrote
  kSpelling,      // a note: another spelling of a path named before
  kUnknownChunks,  // a note: chunks of unknown type, accepted
  kLargeFile,     // a note: a file larger than some file systems hold
  kMemory,        // a note: a payload larger than the memory free here
  kDescriptors,   // a note: more files open at once than allowed here
};

// The name of a kind as the JSON report gives it.
const char* KindName(Kind kind);

struct Problem {
  Kind kind = Kind::kStructure;
  std::int64_t position = 0;  // of the chunk that shows it
  bool hasPath = false;
  std::string path;  // the chunk path, raw bytes
  std::string text;  // what was found, without the path
  unsigned found = kBoth;  // the systems whose restore found it
  unsigned stops = 0;      // the systems on which it stops a restore
};

inline constexpr std::uint32_t kNoRare = UINT32_MAX;

// What few files have: chunks of unknown type, payloads over bytes
// written before, ranges that no payload covers.
struct RareCounts {
  std::uint64_t unknownChunks = 0;
  std::uint64_t overlaps = 0;  // payloads over bytes written before
  std::uint64_t overlapBytes = 0;
  std::uint64_t holeBytes = 0;  // set when the file's record is final
};

// One file, named by the first spelling of its path.
struct FileRecord {
  // The path's raw bytes, at `pathAt` in Report::names (Report::Path).
  std::uint64_t pathAt = 0;
  std::uint32_t pathLength = 0;
  // Its rare counts, when it has any: their number in Report::rare.
  std::uint32_t rare = kNoRare;
  std::int64_t firstPosition = 0;
  std::int64_t lastPosition = 0;  // of its last chunk
  std::uint64_t chunks = 0;
  std::uint64_t size = 0;  // the largest end of a payload
  bool ended = false;
};

struct Report {
  // The systems judged.
  unsigned judged = kHere;
  // In the order of first sight, and the bytes of their paths.
  BlockVector<FileRecord> files;
  std::string names;
  std::vector<RareCounts> rare;
  // The whole chunks read, and the archive's bytes up to the end of the
  // last of them.
  std::uint64_t chunks = 0;
  std::int64_t bytes = 0;
  // The stream ended cleanly (no structural error).
  bool clean = true;
  // What was found: problems, notes, and the problems that stop a restore
  // on each system (kLinux, kWindows).
  std::uint64_t problems = 0;
  std::uint64_t notes = 0;
  std::uint64_t stopping[2] = {0, 0};

  std::string_view Path(const FileRecord& file) const {
    return std::string_view(names).substr(file.pathAt, file.pathLength);
  }
  bool IsProblem(const Problem& p) const { return (p.stops & judged) != 0; }
  // Whether the file comes whole: its end chunk came and its payloads
  // cover every byte up to its size.
  bool Complete(const FileRecord& file) const {
    return file.ended && Rare(file).holeBytes == 0;
  }
  RareCounts Rare(const FileRecord& file) const {
    return file.rare == kNoRare ? RareCounts{} : rare[file.rare];
  }
  // The rare counts of `file`, made when it has none.
  RareCounts& RareOf(FileRecord& file) {
    if (file.rare == kNoRare) {
      file.rare = static_cast<std::uint32_t>(rare.size());
      rare.emplace_back();
    }
    return rare[file.rare];
  }
  // Counts a finding.
  void Count(const Problem& p) {
    (IsProblem(p) ? problems : notes) += 1;
    if ((p.stops & kLinux) != 0) ++stopping[0];
    if ((p.stops & kWindows) != 0) ++stopping[1];
  }
  // How many problems stop a restore on the system `bit`.
  std::uint64_t Stopping(unsigned bit) const {
    return stopping[bit == kWindows ? 1 : 0];
  }
};

// What sees a report while it is made, so that nothing found waits in
// memory: each finding as it is found, in the order of the stream (those
// that only the end of a file or of the stream tells, then), and each
// file once its record is final: at its end chunk, or at the end of the
// stream for the files without one.
class ReportWriter {
 public:
  virtual ~ReportWriter() = default;
  virtual void Finding(const Report& report, const Problem& problem) = 0;
  virtual void FileDone(const Report& report, const FileRecord& file) = 0;
};

}  // namespace tarnwick::check
