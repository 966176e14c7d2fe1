#include "tarnwick/check/examine.h"

#include <algorithm>
#include <deque>
#include <iterator>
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
  // The first sight of each spelling, in stream order.
  struct FirstSight {
    std::int64_t position;
    std::uint32_t spelling;
    bool plain;  // plainpath::IsPlain
  };
  std::deque<FirstSight> firstSights;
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

  // The number of the file that the chunk path `raw` names. A spelling's
  // first sight is kept for the models (model()); here only the host's
  // key of it is worked out, which numbers the files.
  std::size_t file(const std::string& raw, std::int64_t position) {
    NameKey spelled(raw);
    std::uint32_t spelling = names.Insert(spelled);
    if (std::uint32_t number = names.At(spelling).spelled; number != kNoName) {
      return number;
    }
    FirstSight first{position, spelling, plainpath::IsPlain(raw)};
    std::string cleaned;
    std::string name;
    std::uint32_t key =
        sightOf(kHostFlavour, raw, spelled, first, cleaned, name).keyNumber;
    if (names.At(key).hostFile == kNoName) {
      names.At(key).hostFile =
          static_cast<std::uint32_t>(report.files.size());
      FileRecord record;
      record.path = raw;
      record.firstPosition = position;
      report.files.push_back(std::move(record));
      coverage.emplace_back();
      ++unended;
    }
    std::uint32_t number = names.At(key).hostFile;
    names.At(spelling).spelled = number;
    firstSights.push_back(first);
    return number;
  }

  // A spelling's first sight as one platform sees it; a plain path, as
  // most are, is its own key on both. When it is not, its cleaned form
  // and key are made in `cleaned` and `key`, which the sight views.
  Sight sightOf(Flavour flavour, std::string_view raw, const NameKey& spelled,
                const FirstSight& first, std::string& cleaned,
                std::string& key) {
    Sight sight{raw, first.spelling, first.plain, raw, spelled, first.spelling};
    if (!first.plain) {
      cleaned = CleanAs(flavour, raw);
      key = KeyOf(flavour, cleaned);
      sight.cleaned = cleaned;
      sight.key = NameKey::Of(key, spelled);
      sight.keyNumber = names.Insert(sight.key);
    }
    return sight;
  }

  // Both platforms' models over the first sights, in the stream's order.
  // What they find depends on that order alone, so they run once the
  // stream is read, off the path of the payloads.
  void model() {
    std::string raw;
    std::string cleaned[2];
    std::string key[2];
    for (const FirstSight& first : firstSights) {
      raw = names.Name(first.spelling);
      NameKey spelled(raw);
      Sight onPosix = sightOf(Flavour::kPosix, raw, spelled, first,
                              cleaned[0], key[0]);
      Sight onWindows = sightOf(Flavour::kWindows, raw, spelled, first,
                                cleaned[1], key[1]);
      paths(raw, onPosix, onWindows, first.position);
    }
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
  // The path findings of a chunk come before the other problems at its
  // position; each kind in the order it was found.
  std::vector<Problem> found = std::move(x.report.problems);
  x.report.problems.clear();
  x.model();
  auto byPosition = [](const Problem& a, const Problem& b) {
    return a.position < b.position;
  };
  std::stable_sort(found.begin(), found.end(), byPosition);
  std::vector<Problem> paths = std::move(x.report.problems);
  x.report.problems.clear();
  x.report.problems.reserve(paths.size() + found.size());
  std::merge(std::make_move_iterator(paths.begin()),
             std::make_move_iterator(paths.end()),
             std::make_move_iterator(found.begin()),
             std::make_move_iterator(found.end()),
             std::back_inserter(x.report.problems), byPosition);
  return std::move(x.report);
}

}  // namespace tarnwick::check
