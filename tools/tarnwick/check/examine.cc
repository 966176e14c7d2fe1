#include "tarnwick/check/examine.h"

#include <algorithm>
#include <deque>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tarnwick/check/coverage.h"
#include "tarnwick/check/path_names.h"
#include "tarnwick/check/path_model.h"
#include "tarnwick/check/texts.h"
#include "tarnwick/checksum/crc32.h"
#include "tarnwick/messages/reasons.h"
#include "tarnwick/pathrules/path_plain.h"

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
  // Each file's coverage, beside report.files.
  std::deque<Coverage> coverage;
  // Every name met, with what it is to the file numbering and to each
  // platform's model.
  PathNames names;
  PathModel posix{Flavour::kPosix, names};
  PathModel windows{Flavour::kWindows, names};
  // How many files have no end chunk yet; and the numbers of the files
  // whose coverage has not always been one range from byte 0 or that took
  // chunks of unknown type (a number may repeat). Once every file has
  // ended, only those have anything left to report.
  std::size_t unended = 0;
  std::vector<std::size_t> unusual;
  // The file of the chunk at hand: its number, its record and its
  // coverage (a deque keeps them in place as it grows).
  std::size_t at = 0;
  FileRecord* current = nullptr;
  Coverage* covered = nullptr;

  void select(std::size_t index) {
    at = index;
    current = &report.files[index];
    covered = &coverage[index];
  }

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
  void paths(const std::string& raw, const Sight& onPosix,
             const Sight& onWindows, std::int64_t position) {
    std::optional<PathFinding> linuxFinding = posix.See(onPosix);
    std::optional<PathFinding> windowsFinding = windows.See(onWindows);
    if (linuxFinding && windowsFinding &&
        linuxFinding->text == windowsFinding->text &&
        kindOf(*linuxFinding) == kindOf(*windowsFinding)) {
      problem(kindOf(*linuxFinding), position, &raw, linuxFinding->text,
              (linuxFinding->stops ? kStopsLinux : 0) |
                  (windowsFinding->stops ? kStopsWindows : 0));
      return;
    }
    if (const auto& f = linuxFinding) {
      problem(kindOf(*f), position, &raw, f->text + texts::kOnLinux,
              f->stops ? kStopsLinux : 0);
    }
    if (const auto& f = windowsFinding) {
      problem(kindOf(*f), position, &raw, f->text + texts::kOnWindows,
              f->stops ? kStopsWindows : 0);
    }
  }

  // The number of the file that the chunk path `raw` names; on the first
  // sight of a spelling, its findings on both platforms.
  std::size_t file(const std::string& raw, std::int64_t position) {
    NameKey spelled(raw);
    std::uint32_t spelling = names.Insert(spelled);
    if (std::uint32_t number = names.At(spelling).spelled; number != kNoName) {
      return number;
    }
    // Each platform's key, worked out once for the file's number and for
    // that platform's model; a plain path, as most are, is its own key.
    Sight onPosix{raw, spelling, plainpath::IsPlain(raw), raw, spelled, spelling};
    Sight onWindows = onPosix;
    std::string posixName;
    std::string windowsClean;
    std::string windowsName;
    if (!onPosix.plain) {
      posixName = CleanAs(Flavour::kPosix, raw);
      windowsClean = CleanAs(Flavour::kWindows, raw);
      windowsName = KeyOf(Flavour::kWindows, windowsClean);
      onPosix.cleaned = posixName;
      onPosix.key = NameKey::Of(posixName, spelled);
      onPosix.keyNumber = names.Insert(onPosix.key);
      onWindows.cleaned = windowsClean;
      onWindows.key = NameKey::Of(windowsName, spelled);
      onWindows.keyNumber = names.Insert(onWindows.key);
    }
    std::uint32_t key = kHostFlavour == Flavour::kPosix ? onPosix.keyNumber
                                                        : onWindows.keyNumber;
    if (names.At(key).hostFile == kNoName) {
      names.At(key).hostFile = static_cast<std::uint32_t>(report.files.size());
      FileRecord record;
      record.path = raw;
      record.firstPosition = position;
      report.files.push_back(std::move(record));
      coverage.emplace_back();
      ++unended;
    }
    std::uint32_t number = names.At(key).hostFile;
    names.At(spelling).spelled = number;
    paths(raw, onPosix, onWindows, position);
    return number;
  }

  // Adds [begin, end) to what the file's payloads cover and counts what
  // it covers again.
  void cover(std::int64_t position, std::uint64_t begin, std::uint64_t end) {
    bool whole = covered->OneFromStart();
    Coverage::Again again = covered->Add(begin, end);
    if (whole && !covered->OneFromStart()) unusual.push_back(at);
    if (again.bytes > 0) {
      FileRecord& f = *current;
      f.overlapBytes += again.bytes;
      problem(Kind::kOverlap, position, &f.path,
              texts::kOverlap + range(again.begin, again.end) +
                  (again.bytes > again.end - again.begin
                       ? ", " + std::to_string(again.bytes) + " bytes in all"
                       : std::string()),
              0);
    }
  }

  // What the unpacker does with one payload (or accepted unknown) chunk,
  // and its checksum. False when the stream ends inside it.
  bool payload(ChunkScanner& scanner, const ChunkHeader& h,
               std::int64_t position) {
    FileRecord& f = *current;
    if (h.Type == ChunkTypeUnknown && f.unknownChunks++ == 0) {
      unusual.push_back(at);
    }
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
    if (writes && sink != nullptr) sink->Begin(at, f, h.PayOffset);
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
      cover(position, h.PayOffset, end);
      f.size = std::max(f.size, end);
    }
    if (crc != h.Checksum) {
      problem(Kind::kChecksum, position, &f.path, reasons::kChecksumMismatch,
              kStopsBoth);
    }
    return true;
  }

  // An end chunk.
  void endChunk() {
    if (!current->ended) --unended;
    current->ended = true;
  }

  // What only the end of a clean stream tells: files without an end
  // chunk, and the ranges no payload covers.
  void finish() {
    if (unended > 0) {
      for (std::size_t i = 0; i < report.files.size(); ++i) finish(i);
      return;
    }
    std::sort(unusual.begin(), unusual.end());
    unusual.erase(std::unique(unusual.begin(), unusual.end()), unusual.end());
    for (std::size_t i : unusual) finish(i);
  }

  // The same, of file `index`.
  void finish(std::size_t index) {
    FileRecord& f = report.files[index];
    coverage[index].ForEachHole([&](std::uint64_t begin, std::uint64_t end) {
      f.holeBytes += end - begin;
      problem(Kind::kHole, f.firstPosition, &f.path, texts::kHole + range(begin, end), 0);
    });
    if (!f.ended) {
      problem(Kind::kNoEnd, f.lastPosition, &f.path, texts::kNoEnd, kStopsBoth);
    }
    if (f.unknownChunks > 0) {
      problem(Kind::kUnknownChunks, f.firstPosition, &f.path,
              texts::kUnknownChunks + std::to_string(f.unknownChunks), 0);
      report.problems.back().note = true;
    }
  }
};

}  // namespace

Report Examine(ChunkScanner& scanner, PayloadSink* sink) {
  Examination x;
  x.sink = sink;
  ChunkHeader h;
  std::string lastPath;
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
      x.select(x.file(h.Path, position));
      lastPath.swap(h.Path);
      haveLast = true;
    }
    ++x.current->chunks;
    x.current->lastPosition = position;
    if (h.Type == ChunkTypeEnd) {
      x.endChunk();
      if (sink != nullptr) sink->End(x.at);
    } else if (!x.payload(scanner, h, position)) {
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
