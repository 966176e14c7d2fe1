#include "tarnwick/check/examine.h"

#include <algorithm>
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
#include "tarnwick/index/block_vector.h"
#include "tarnwick/messages/reasons.h"
#include "tarnwick/pathrules/path_plain.h"
#include "tarnwick/pathrules/path_posix.h"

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

// Whether the host's key of the chunk path `raw`, which is not plain, is
// `raw` itself, by a test that builds nothing: the POSIX rules have one
// that reads each byte once. (A plain path is its own key on both
// platforms.)
bool hostKeyIsRaw(std::string_view raw) {
  if constexpr (kHostFlavour == Flavour::kPosix) {
    return posixpath::IsClean(raw);
  } else {
    return false;
  }
}

struct Examination {
  Report report;
  PayloadSink* sink;
  // Every name met, with what it is to the file numbering and to each
  // platform's model; the report keeps them for the files' paths.
  PathNames& names = report.names;
  PathModel posix{Flavour::kPosix, names};
  PathModel windows{Flavour::kWindows, names};
  // What the models find, kept apart from the other problems until
  // order(); and the cleaned forms and keys of a path that is not plain,
  // for each platform in turn (see()).
  std::vector<Problem> pathFindings;
  std::string cleanedForms[2];
  std::string keys[2];
  // How many files have no end chunk yet. A file's payloads have covered
  // [0, size) and nothing more, each beginning where the last ended, until
  // one does not or a chunk of unknown type comes: then it has rare
  // counts, and its coverage here beside them (kept in place as more
  // come), and its number in rareFiles. Once every file has ended, only
  // those have anything left to report.
  std::size_t unended = 0;
  BlockVector<Coverage> rareCoverage;
  std::vector<std::size_t> rareFiles;
  // The file of the chunk at hand: its number and its record (which stays
  // in place as more are added).
  std::size_t at = 0;
  FileRecord* current = nullptr;

  void select(std::size_t index) {
    at = index;
    current = &report.files[index];
  }

  // The number of the rare counts of the file at hand, made when it has
  // none yet with the coverage that its payloads have made so far.
  std::uint32_t rare() {
    FileRecord& f = *current;
    if (f.rare == kNoRare) {
      f.rare = static_cast<std::uint32_t>(report.rare.size());
      report.rare.emplace_back();
      Coverage& covered = rareCoverage.emplace_back();
      if (f.size > 0) covered.Add(0, f.size);
      rareFiles.push_back(at);
    }
    return f.rare;
  }

  static Problem made(Kind kind, std::int64_t position,
                      std::string_view path, bool hasPath, std::string text,
                      unsigned stops) {
    Problem p;
    p.kind = kind;
    p.position = position;
    p.hasPath = hasPath;
    p.path = path;
    p.text = std::move(text);
    p.stops = stops;
    return p;
  }

  // A problem of the file `f`, or of the stream when `f` is null.
  void problem(Kind kind, std::int64_t position, const FileRecord* f,
               std::string text, unsigned stops) {
    report.problems.push_back(made(kind, position,
                                   f != nullptr ? report.Path(*f) : std::string_view(),
                                   f != nullptr, std::move(text), stops));
  }

  // A path's finding, kept apart from the other problems until order().
  void pathProblem(Kind kind, std::int64_t position, std::string_view path,
                   std::string text, unsigned stops) {
    pathFindings.push_back(made(kind, position, path, true, std::move(text), stops));
  }

  static Kind kindOf(const PathFinding& f) {
    return f.sameFile ? Kind::kSameFile
                      : f.conflict ? Kind::kFileAndDirectory : Kind::kRefused;
  }

  // The findings of both platforms for one spelling, one problem each, or
  // one for both where they agree.
  void paths(std::string_view raw, const Sight& onPosix,
             const Sight& onWindows, std::int64_t position) {
    std::optional<PathFinding> linuxFinding = posix.See(onPosix);
    std::optional<PathFinding> windowsFinding = windows.See(onWindows);
    if (linuxFinding && windowsFinding &&
        linuxFinding->text == windowsFinding->text &&
        kindOf(*linuxFinding) == kindOf(*windowsFinding)) {
      pathProblem(kindOf(*linuxFinding), position, raw, linuxFinding->text,
              (linuxFinding->stops ? kStopsLinux : 0) |
                  (windowsFinding->stops ? kStopsWindows : 0));
      return;
    }
    if (const auto& f = linuxFinding) {
      pathProblem(kindOf(*f), position, raw, f->text + texts::kOnLinux,
              f->stops ? kStopsLinux : 0);
    }
    if (const auto& f = windowsFinding) {
      pathProblem(kindOf(*f), position, raw, f->text + texts::kOnWindows,
              f->stops ? kStopsWindows : 0);
    }
  }

  // The number of the file that the chunk path `spelled` names. The
  // host's key of a spelling numbers the files; both models see its first
  // sight (see()).
  std::size_t file(const NameKey& spelled, std::int64_t position) {
    std::string_view raw = spelled.name;
    std::uint32_t spelling = names.Insert(spelled);
    if (std::uint32_t number = names.At(spelling).spelled; number != kNoName) {
      return number;
    }
    std::uint32_t key = spelling;
    bool plain = plainpath::IsPlain(raw);
    if (!plain && !hostKeyIsRaw(raw)) {
      std::string name = KeyOf(kHostFlavour, CleanAs(kHostFlavour, raw));
      key = names.Insert(NameKey::Of(name, spelled));
    }
    if (names.At(key).hostFile == kNoName) {
      names.At(key).hostFile =
          static_cast<std::uint32_t>(report.files.size());
      FileRecord& record = report.files.emplace_back();
      record.spelling = spelling;
      record.firstPosition = position;
      ++unended;
    }
    std::uint32_t number = names.At(key).hostFile;
    names.At(spelling).spelled = number;
    see(spelled, spelling, plain, position);
    return number;
  }

  // A spelling's first sight as one platform sees it; a plain path, as
  // most are, is its own key on both. When it is not, its cleaned form
  // and key are made in `cleaned` and `key`, which the sight views.
  Sight sightOf(Flavour flavour, std::string_view raw, const NameKey& spelled,
                std::uint32_t spelling, bool plain, PlainLook look,
                std::string& cleaned, std::string& key) {
    Sight sight{raw, spelling, plain, look, raw, spelled, spelling};
    if (!plain) {
      cleaned = CleanAs(flavour, raw);
      key = KeyOf(flavour, cleaned);
      sight.cleaned = cleaned;
      sight.key = NameKey::Of(key, spelled);
      sight.keyNumber = names.Insert(sight.key);
    }
    return sight;
  }

  // Both platforms' models of the first sight of the spelling `spelled`
  // (number `spelling`, plain or not) at `position`. What they find
  // depends on the order of first sights alone.
  void see(const NameKey& spelled, std::uint32_t spelling, bool plain,
           std::int64_t position) {
    std::string_view raw = spelled.name;
    PlainLook look = plain ? LookAtPlain(raw) : PlainLook{};
    Sight onPosix = sightOf(Flavour::kPosix, raw, spelled, spelling, plain,
                            look, cleanedForms[0], keys[0]);
    Sight onWindows = sightOf(Flavour::kWindows, raw, spelled, spelling, plain,
                              look, cleanedForms[1], keys[1]);
    paths(raw, onPosix, onWindows, position);
  }

  // Adds [begin, end) to what the file's payloads cover and counts what
  // it covers again.
  void cover(std::int64_t position, std::uint64_t begin, std::uint64_t end) {
    FileRecord& f = *current;
    if (f.rare == kNoRare && begin == f.size) {
      f.size = end;
      return;
    }
    std::uint32_t counts = rare();
    Coverage::Again again = rareCoverage[counts].Add(begin, end);
    f.size = std::max(f.size, end);
    if (again.bytes > 0) {
      report.rare[counts].overlapBytes += again.bytes;
      problem(Kind::kOverlap, position, &f,
              texts::kOverlap + range(again.begin, again.end) +
                  (again.bytes > again.end - again.begin
                       ? ", " + std::to_string(again.bytes) + " bytes in all"
                       : std::string()),
              0);
    }
  }

  // One chunk; `fresh`, when it names another path than the chunk before,
  // is that path's key. False when the stream ends inside it.
  bool chunk(ChunkScanner& scanner, const ChunkHeader& h,
             std::int64_t position, const NameKey* fresh) {
    // With no sink to see the pieces, the payload is read before its
    // path is looked up: the lookup's table has left the caches while the
    // last payload passed through them, and is fetched meanwhile.
    std::uint32_t crc = 0;
    Error cut;
    bool early = sink == nullptr && h.Type != ChunkTypeEnd;
    if (early) {
      if (fresh != nullptr) names.Prefetch(*fresh);
      cut = pieces(scanner, crc, false);
    }
    if (fresh != nullptr) select(file(*fresh, position));
    ++current->chunks;
    current->lastPosition = position;
    if (h.Type == ChunkTypeEnd) {
      if (!current->ended) --unended;
      current->ended = 1;
      if (sink != nullptr) sink->End(at);
      return true;
    }
    return payload(scanner, h, position, early, crc, cut);
  }

  // The CRC-32 of a payload's pieces, each passed to the sink when `show`.
  Error pieces(ChunkScanner& scanner, std::uint32_t& crc, bool show) const {
    std::string_view piece;
    for (;;) {
      if (Error err = scanner.Piece(piece)) return err;
      // cppcheck-suppress knownConditionTrueFalse ; the scanner fills it through the reference
      if (piece.empty()) return Error();
      crc = Crc32Update(crc, piece.data(), piece.size());
      if (show) sink->Piece(piece);
    }
  }

  // What the unpacker does with one payload (or accepted unknown) chunk,
  // and its checksum; when `read`, its pieces have been read already,
  // which gave `crc` or `cut`. False when the stream ends inside it.
  bool payload(ChunkScanner& scanner, const ChunkHeader& h,
               std::int64_t position, bool read, std::uint32_t crc,
               Error cut) {
    FileRecord& f = *current;
    if (h.Type == ChunkTypeUnknown) ++report.rare[rare()].unknownChunks;
    std::uint64_t end = h.PayOffset + h.PayLen;
    bool writes = false;
    if (f.ended) {
      if (h.PayLen > 0) {
        problem(Kind::kAfterEnd, position, &f, texts::kAfterEnd, kStopsBoth);
      }
    } else if (h.PayOffset >= kNoPosition) {
      problem(Kind::kTooLarge, position, &f, texts::kOffsetTooLarge,
              kStopsBoth);
    } else if (h.PayLen > std::numeric_limits<std::uint64_t>::max() - h.PayOffset ||
               (h.PayLen > 0 ? end : h.PayOffset) > kLargestFile) {
      problem(Kind::kTooLarge, position, &f, texts::kTooLarge, kStopsBoth);
    } else {
      writes = h.PayLen > 0;
    }
    if (!read) {
      bool show = writes && sink != nullptr;
      if (show) sink->Begin(at, report.Path(f), h.PayOffset);
      cut = pieces(scanner, crc, show);
    }
    if (cut) {
      problem(Kind::kStructure, position, nullptr, cut.Text(), kStopsBoth);
      return false;
    }
    // Only a payload read whole is written.
    if (writes) cover(position, h.PayOffset, end);
    if (crc != h.Checksum) {
      problem(Kind::kChecksum, position, &f, reasons::kChecksumMismatch,
              kStopsBoth);
    }
    return true;
  }

  // The problems by position; at a chunk's position its path's findings
  // come first, and each kind keeps the order in which it was found.
  void order() {
    auto byPosition = [](const Problem& a, const Problem& b) {
      return a.position < b.position;
    };
    std::stable_sort(report.problems.begin(), report.problems.end(), byPosition);
    std::vector<Problem> all;
    all.reserve(pathFindings.size() + report.problems.size());
    std::merge(std::make_move_iterator(pathFindings.begin()),
               std::make_move_iterator(pathFindings.end()),
               std::make_move_iterator(report.problems.begin()),
               std::make_move_iterator(report.problems.end()),
               std::back_inserter(all), byPosition);
    report.problems = std::move(all);
  }

  // What only the end of a clean stream tells: files without an end
  // chunk, and the ranges no payload covers.
  void finish() {
    if (unended > 0) {
      for (std::size_t i = 0; i < report.files.size(); ++i) finish(i);
      return;
    }
    std::sort(rareFiles.begin(), rareFiles.end());
    for (std::size_t i : rareFiles) finish(i);
  }

  // The same, of file `index`.
  void finish(std::size_t index) {
    FileRecord& f = report.files[index];
    if (f.rare != kNoRare) {
      rareCoverage[f.rare].ForEachHole([&](std::uint64_t begin, std::uint64_t end) {
        report.rare[f.rare].holeBytes += end - begin;
        problem(Kind::kHole, f.firstPosition, &f, texts::kHole + range(begin, end), 0);
      });
    }
    if (!f.ended) {
      problem(Kind::kNoEnd, f.lastPosition, &f, texts::kNoEnd, kStopsBoth);
    }
    if (std::uint64_t unknown = report.Rare(f).unknownChunks; unknown > 0) {
      problem(Kind::kUnknownChunks, f.firstPosition, &f,
              texts::kUnknownChunks + std::to_string(unknown), 0);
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
    std::optional<NameKey> fresh;
    if (!haveLast || h.Path != lastPath) {
      lastPath.swap(h.Path);
      haveLast = true;
      fresh.emplace(lastPath);
    }
    if (!x.chunk(scanner, h, position, fresh ? &*fresh : nullptr)) {
      x.report.clean = false;
      break;
    }
    ++x.report.chunks;
    x.report.bytes = scanner.Pos();
  }
  if (x.report.clean) x.finish();
  x.order();
  return std::move(x.report);
}

}  // namespace tarnwick::check
