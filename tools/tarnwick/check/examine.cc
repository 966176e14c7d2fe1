#include "tarnwick/check/examine.h"

#include <algorithm>
#include <limits>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "tarnwick/check/path_model.h"
#include "tarnwick/check/texts.h"
#include "tarnwick/checksum/crc32.h"
#include "tarnwick/messages/reasons.h"
#include "tarnwick/pathrules/hostpath.h"

namespace tarnwick::check {
namespace {

// The largest file that ext4 (4 KiB blocks) and NTFS hold: 16 TiB less
// 64 KiB. A payload reaching beyond it fails its seek or its write there.
constexpr std::uint64_t kLargestFile =
    (std::uint64_t{1} << 44) - (std::uint64_t{1} << 16);
// The first offset that no signed 64-bit file position reaches.
constexpr std::uint64_t kNoPosition = std::uint64_t{1} << 63;

std::string range(std::uint64_t begin, std::uint64_t end) {
  return std::to_string(begin) + " to " + std::to_string(end - 1);
}

struct Examination {
  Report report;
  PayloadSink* sink;
  std::unordered_map<std::string, std::size_t> byKey;
  std::unordered_set<std::string> spellings;
  PathModel posix{Flavour::kPosix};
  PathModel windows{Flavour::kWindows};

  void problem(Kind kind, std::int64_t position, const std::string* path,
               std::string text, unsigned stops) {
    Problem p;
    p.kind = kind;
    p.position = position;
    if (path != nullptr) {
      p.hasPath = true;
      p.path = *path;
    }
    p.text = std::move(text);
    p.stops = stops;
    report.problems.push_back(std::move(p));
  }

  static Kind kindOf(const PathFinding& f) {
    return f.sameFile ? Kind::kSameFile
                      : f.conflict ? Kind::kFileAndDirectory : Kind::kRefused;
  }

  // The findings of both platforms for one spelling, one problem each, or
  // one for both where they agree.
  void paths(const std::string& raw, std::int64_t position) {
    std::vector<PathFinding> onLinux = posix.See(raw);
    std::vector<PathFinding> onWindows = windows.See(raw);
    if (onLinux.size() == 1 && onWindows.size() == 1 &&
        onLinux[0].text == onWindows[0].text &&
        kindOf(onLinux[0]) == kindOf(onWindows[0])) {
      problem(kindOf(onLinux[0]), position, &raw, onLinux[0].text,
              (onLinux[0].stops ? kStopsLinux : 0) |
                  (onWindows[0].stops ? kStopsWindows : 0));
      return;
    }
    for (const PathFinding& f : onLinux) {
      problem(kindOf(f), position, &raw, f.text + texts::kOnLinux,
              f.stops ? kStopsLinux : 0);
    }
    for (const PathFinding& f : onWindows) {
      problem(kindOf(f), position, &raw, f.text + texts::kOnWindows,
              f.stops ? kStopsWindows : 0);
    }
  }

  std::size_t file(const std::string& raw, std::int64_t position) {
    auto [at, added] = byKey.try_emplace(hostpath::Clean(raw), report.files.size());
    if (added) {
      FileRecord record;
      record.path = raw;
      record.firstPosition = position;
      report.files.push_back(std::move(record));
    }
    if (spellings.insert(raw).second) paths(raw, position);
    return at->second;
  }

  // Adds [begin, end) to what the file's payloads cover and counts what
  // it covers again.
  void cover(FileRecord& f, std::int64_t position, std::uint64_t begin,
             std::uint64_t end) {
    auto it = f.covered.lower_bound(begin);
    if (it != f.covered.begin() && std::prev(it)->second >= begin) --it;
    std::uint64_t from = begin;
    std::uint64_t to = end;
    std::uint64_t again = 0;
    std::uint64_t firstAgain = 0;
    std::uint64_t firstAgainEnd = 0;
    while (it != f.covered.end() && it->first <= end) {
      std::uint64_t b = std::max(begin, it->first);
      std::uint64_t e = std::min(end, it->second);
      if (e > b) {
        if (again == 0) firstAgain = b, firstAgainEnd = e;
        again += e - b;
      }
      from = std::min(from, it->first);
      to = std::max(to, it->second);
      it = f.covered.erase(it);
    }
    f.covered.emplace(from, to);
    if (again > 0) {
      f.overlapBytes += again;
      problem(Kind::kOverlap, position, &f.path,
              texts::kOverlap + range(firstAgain, firstAgainEnd) +
                  (again > firstAgainEnd - firstAgain
                       ? ", " + std::to_string(again) + " bytes in all"
                       : std::string()),
              0);
    }
  }

  // What the unpacker does with one payload (or accepted unknown) chunk,
  // and its checksum. False when the stream ends inside it.
  bool payload(ChunkScanner& scanner, const ChunkHeader& h,
               std::size_t index, std::int64_t position) {
    FileRecord& f = report.files[index];
    if (h.Type == ChunkTypeUnknown) ++f.unknownChunks;
    std::uint64_t end = h.PayOffset + h.PayLen;
    bool writes = false;
    if (f.ended) {
      if (h.PayLen > 0) {
        problem(Kind::kAfterEnd, position, &f.path, texts::kAfterEnd, kStopsBoth);
      }
    } else if (h.PayOffset >= kNoPosition) {
      problem(Kind::kTooLarge, position, &f.path, texts::kOffsetTooLarge,
              kStopsBoth);
    } else if (h.PayLen > std::numeric_limits<std::uint64_t>::max() - h.PayOffset ||
               (h.PayLen > 0 ? end : h.PayOffset) > kLargestFile) {
      problem(Kind::kTooLarge, position, &f.path, texts::kTooLarge, kStopsBoth);
    } else {
      writes = h.PayLen > 0;
    }
    if (writes && sink != nullptr) sink->Begin(index, f, h.PayOffset);
    std::uint32_t crc = 0;
    std::string_view piece;
    for (;;) {
      if (Error err = scanner.Piece(piece)) {
        problem(Kind::kStructure, position, nullptr, err.Text(), kStopsBoth);
        return false;
      }
      // cppcheck-suppress knownConditionTrueFalse ; the scanner fills it through the reference
      if (piece.empty()) break;
      crc = Crc32Update(crc, piece.data(), piece.size());
      if (writes && sink != nullptr) sink->Piece(piece);
    }
    // Only a payload read whole is written.
    if (writes) {
      cover(report.files[index], position, h.PayOffset, end);
      report.files[index].size = std::max(report.files[index].size, end);
    }
    if (crc != h.Checksum) {
      problem(Kind::kChecksum, position, &report.files[index].path,
              reasons::kChecksumMismatch, kStopsBoth);
    }
    return true;
  }

  // What only the end of a clean stream tells: files without an end
  // chunk, and the ranges no payload covers.
  void finish() {
    for (FileRecord& f : report.files) {
      std::uint64_t at = 0;
      for (const auto& [begin, end] : f.covered) {
        if (begin > at) {
          f.holeBytes += begin - at;
          problem(Kind::kHole, f.firstPosition, &f.path,
                  texts::kHole + range(at, begin), 0);
        }
        at = end;
      }
      if (!f.ended) {
        problem(Kind::kNoEnd, f.lastPosition, &f.path, texts::kNoEnd, kStopsBoth);
      }
      if (f.unknownChunks > 0) {
        problem(Kind::kUnknownChunks, f.firstPosition, &f.path,
                texts::kUnknownChunks + std::to_string(f.unknownChunks), 0);
        report.problems.back().note = true;
      }
    }
  }
};

}  // namespace

Report Examine(ChunkScanner& scanner, PayloadSink* sink) {
  Examination x;
  x.sink = sink;
  ChunkHeader h;
  std::string lastPath;
  std::size_t last = 0;
  bool haveLast = false;
  for (;;) {
    std::int64_t position = scanner.Pos();
    Error err = scanner.Next(h);
    if (err.IsEndOfStream()) break;
    if (err) {
      x.problem(Kind::kStructure, position, nullptr, err.Text(), kStopsBoth);
      x.report.clean = false;
      break;
    }
    if (!haveLast || h.Path != lastPath) {
      last = x.file(h.Path, position);
      lastPath = h.Path;
      haveLast = true;
    }
    FileRecord& f = x.report.files[last];
    ++f.chunks;
    f.lastPosition = position;
    if (h.Type == ChunkTypeEnd) {
      f.ended = true;
      if (sink != nullptr) sink->End(last);
    } else if (!x.payload(scanner, h, last, position)) {
      x.report.clean = false;
      break;
    }
    ++x.report.chunks;
    x.report.bytes = scanner.Pos();
  }
  if (x.report.clean) x.finish();
  std::stable_sort(x.report.problems.begin(), x.report.problems.end(),
                   [](const Problem& a, const Problem& b) {
                     return a.position < b.position;
                   });
  return std::move(x.report);
}

}  // namespace tarnwick::check
