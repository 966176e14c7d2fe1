// What a check of an archive finds: the files it names, with what each
// one's chunks make of it, and the problems met on the way.
//
// A problem carries the byte position of the chunk that shows it and the
// platforms on which it stops a restore: there the unpacker, run into an
// empty target, would end with a failure. A note (an accepted chunk of
// unknown type) is reported but is no problem.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tarnwick/check/path_names.h"
#include "tarnwick/index/block_vector.h"

namespace tarnwick::check {

// Where a problem stops a restore; a bit set.
inline constexpr unsigned kStopsLinux = 1;
inline constexpr unsigned kStopsWindows = 2;
inline constexpr unsigned kStopsBoth = kStopsLinux | kStopsWindows;

#ifdef _WIN32
inline constexpr unsigned kStopsHere = kStopsWindows;
#else
inline constexpr unsigned kStopsHere = kStopsLinux;
#endif

enum class Kind {
  kStructure,       // the stream itself: the unpacker reads no further
  kChecksum,        // a payload whose CRC-32 differs from its checksum
  kAfterEnd,        // a payload for a file that its end chunk closed
  kNoEnd,           // a file that no end chunk closed
  kHole,            // a range of a file that no payload covers
  kOverlap,         // a payload over bytes that an earlier one wrote
  kRefused,         // a path the unpacker refuses
  kSameFile,        // another spelling of a file named before
  kFileAndDirectory,  // a path that is a file and a directory at once
  kTooLarge,        // a payload beyond what file systems hold
  kUnknownChunks,   // a note: chunks of unknown type, accepted
};

// The name of a kind as the JSON report gives it.
const char* KindName(Kind kind);

struct Problem {
  Kind kind = Kind::kStructure;
  std::int64_t position = 0;  // of the chunk that shows it
  bool hasPath = false;
  std::string path;  // the chunk path, raw bytes
  std::string text;  // what is wrong, without the path
  unsigned stops = 0;
  bool note = false;
};

inline constexpr std::uint32_t kNoRare = UINT32_MAX;

// One file, named by the first spelling of its path.
struct FileRecord {
  // The path's raw bytes as the stream first spelled them: their number
  // in Report::names (Report::Path).
  std::uint32_t spelling = 0;
  // Its counts that most files do not have, when it has them: their
  // number in Report::rare; kNoRare while they are all zero.
  std::uint32_t rare = kNoRare;
  std::int64_t firstPosition = 0;
  std::int64_t lastPosition = 0;  // of its last chunk
  // Whether an end chunk came, and its chunks (no stream holds 2^63).
  std::uint64_t ended : 1 = 0;
  std::uint64_t chunks : 63 = 0;
  std::uint64_t size = 0;  // the largest end of a payload
};

// What few files have: chunks of unknown type, payloads over bytes
// written before, ranges that no payload covers.
struct RareCounts {
  std::uint64_t unknownChunks = 0;
  std::uint64_t overlapBytes = 0;
  std::uint64_t holeBytes = 0;  // set when the stream has ended
};

struct Report {
  // In the order of first sight.
  BlockVector<FileRecord> files;
  // Every name that the check met, the files' paths among them.
  PathNames names;
  std::vector<Problem> problems;   // in stream order
  // The whole chunks read, and the archive's bytes up to the end of the
  // last of them.
  std::uint64_t chunks = 0;
  std::int64_t bytes = 0;
  // The stream ended cleanly (no structural error).
  bool clean = true;

  // The rare counts of the files that have any (FileRecord::rare).
  std::vector<RareCounts> rare;

  std::string_view Path(const FileRecord& file) const {
    return names.Name(file.spelling);
  }
  RareCounts Rare(const FileRecord& file) const {
    return file.rare == kNoRare ? RareCounts{} : rare[file.rare];
  }
  // Whether the file comes whole: its end chunk came and its payloads
  // cover every byte up to its size.
  bool Complete(const FileRecord& file) const {
    return file.ended != 0 && Rare(file).holeBytes == 0;
  }

  std::uint64_t ProblemCount() const;
  // How many problems stop a restore on the platforms in `stops`.
  std::uint64_t Stopping(unsigned stops) const;
};

}  // namespace tarnwick::check
