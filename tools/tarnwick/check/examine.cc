#include "tarnwick/check/examine.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <optional>
#include <unordered_map>
#include <string>
#include <utility>
#include <vector>

#include "tarnwick/check/coverage.h"
#include "tarnwick/check/texts.h"
#include "tarnwick/checksum/crc32.h"
#include "tarnwick/extract/model_target.h"
#include "tarnwick/extract/restore.h"
#include "tarnwick/format/decoder.h"
#include "tarnwick/index/block_vector.h"
#include "tarnwick/index/name_table.h"
#include "tarnwick/pathrules/rules.h"
#include "tarnwick/platform/platform.h"

namespace tarnwick::check {
namespace {

using pathrules::Flavour;

constexpr std::uint32_t kNone = Restore::kNone;
constexpr std::size_t kSystems = 2;
// Holes and overlaps of one file told one by one; the rest are counted.
constexpr std::uint64_t kNamedHoles = 3;
constexpr std::uint64_t kNamedOverlaps = 3;

std::string range(std::uint64_t begin, std::uint64_t end) {
  return std::to_string(begin) + " to " + std::to_string(end - 1);
}

// A size as people read it: "3.0 GiB", "512 B".
std::string readable(std::uint64_t bytes) {
  static const char* const kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
  double value = static_cast<double>(bytes);
  std::size_t unit = 0;
  while (value >= 1024 && unit + 1 < std::size(kUnits)) {
    value /= 1024;
    ++unit;
  }
  if (unit == 0) return std::to_string(bytes) + " B";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
  return text;
}

Kind kindOf(Failure::Kind kind) {
  switch (kind) {
    case Failure::Kind::kRefused:
      return Kind::kRefused;
    case Failure::Kind::kSameFile:
      return Kind::kSameFile;
    case Failure::Kind::kMakeDir:
      return Kind::kMakeDir;
    case Failure::Kind::kOpen:
      return Kind::kOpen;
    case Failure::Kind::kAfterEnd:
      return Kind::kAfterEnd;
    case Failure::Kind::kChecksum:
      return Kind::kChecksum;
    case Failure::Kind::kUnfinished:
      return Kind::kNoEnd;
    case Failure::Kind::kNone:
    case Failure::Kind::kWrite:
      break;
  }
  return Kind::kWrite;
}

// What the check says of a failure of the restore.
std::string textOf(const Failure& f) {
  switch (f.kind) {
    case Failure::Kind::kRefused:
      return texts::kRefused + f.err().Text();
    case Failure::Kind::kAfterEnd:
      return texts::kAfterEnd + f.err().Text();
    default:
      return f.err().Text();
  }
}

// One system's restore: the extractor's decisions on a model of its file
// system, and the report's number of each of its files.
struct Judge {
  explicit Judge(Flavour f)
      : flavour(f), target(f), restore(target, f, ".") {}
  Flavour flavour;
  ModelTarget target;
  Restore restore;
  std::vector<std::uint32_t> fileOf;
};

// What a chunk path is to the report and to each system's restore: its
// file in the report, and its file in each restore (kNone where the
// restore refused it).
struct Spelling {
  std::uint32_t file = 0;
  std::array<std::uint32_t, kSystems> entry{kNone, kNone};
};

struct Examination {
  Report report;
  const Machine& machine;
  PayloadSink* sink;
  ReportWriter& writer;
  // The findings of the chunk at hand, told once it has been read whole:
  // a chunk cut short is never decoded.
  std::vector<Problem> held;
  std::array<std::unique_ptr<Judge>, kSystems> judges{
      std::make_unique<Judge>(Flavour::kPosix),
      std::make_unique<Judge>(Flavour::kWindows)};
  std::size_t host = pathrules::kHostFlavour == Flavour::kWindows ? 1 : 0;
  // What the first spelling of each file in the report is to the
  // restores, by the file's number; the host's restore finds the file
  // again by its key. The spellings that are not a file's first (the
  // host refuses them, or they spell a file seen before) by their bytes.
  BlockVector<Spelling> firstSpellings;
  NameTable<Spelling> otherSpellings;
  // The files of paths that the host's restore refuses, by the host's key.
  std::unordered_map<std::string, std::uint32_t> refusedKeys;
  // What the payloads of a file cover is [0, size) and nothing more, each
  // beginning where the last ended, until one does not: from then on its
  // Coverage, by the file's number, tells.
  std::unordered_map<std::uint32_t, Coverage> coverage;
  // The findings of one chunk's path, one per system until merged.
  std::vector<Problem> pending;
  // The largest payload, and where it came; the most files open at once
  // in the host's restore, and where.
  std::uint64_t largestPayload = 0;
  std::int64_t largestAt = 0;
  std::uint32_t largestFile = 0;
  std::size_t mostOpen = 0;
  std::int64_t mostOpenAt = 0;
  // The error of a stream cut inside a payload.
  Error cut;

  Examination(const Machine& m, PayloadSink* s, ReportWriter& w)
      : machine(m), sink(s), writer(w) {}

  // A finding of the file `f`, or of the stream when `f` is null, named
  // by `spelt` when that is given, else by the file's first spelling.
  Problem made(Kind kind, std::int64_t position, const FileRecord* f,
               std::string text, unsigned found, unsigned stops,
               const std::string* spelt = nullptr) const {
    Problem p;
    p.kind = kind;
    p.position = position;
    p.hasPath = f != nullptr;
    if (f != nullptr) p.path = spelt != nullptr ? *spelt : report.Path(*f);
    p.text = std::move(text);
    p.found = found;
    p.stops = stops;
    return p;
  }

  void add(Kind kind, std::int64_t position, const FileRecord* f,
           std::string text, unsigned found, unsigned stops) {
    held.push_back(made(kind, position, f, std::move(text), found, stops));
  }

  // Tells the findings held.
  void tell() {
    for (const Problem& p : held) {
      report.Count(p);
      writer.Finding(report, p);
    }
    held.clear();
  }

  // A failure of system `s`'s restore, kept in `pending` to be merged
  // with the other system's.
  void failed(std::size_t s, const Failure& f, std::int64_t position,
              const FileRecord& file, const std::string* spelt = nullptr) {
    unsigned bit = BitOf(judges[s]->flavour);
    pending.push_back(
        made(kindOf(f.kind), position, &file, textOf(f), bit, bit, spelt));
  }

  // The pending findings, one problem for both systems where they agree.
  void merge() {
    if (pending.empty()) return;
    if (pending.size() == 2 && pending[0].kind == pending[1].kind &&
        pending[0].text == pending[1].text) {
      pending[0].found |= pending[1].found;
      pending[0].stops |= pending[1].stops;
      pending.pop_back();
    }
    for (Problem& p : pending) held.push_back(std::move(p));
    pending.clear();
  }

  // What the chunk path `raw`, met at `position` after another chunk
  // path, is to the report and to each restore.
  Spelling spellingOf(const std::string& raw, std::int64_t position) {
    std::array<bool, kSystems> fresh{};
    std::array<Failure, kSystems> failures;
    Spelling spelling;
    failures[host] = judges[host]->restore.Admit(raw, spelling.entry[host], fresh[host]);
    if (!failures[host] && !fresh[host]) {
      std::uint32_t file = judges[host]->fileOf[spelling.entry[host]];
      if (report.Path(report.files[file]) == raw) return firstSpellings[file];
    }
    if (failures[host] || !fresh[host]) {
      std::uint32_t known = otherSpellings.Find(NameKey(raw));
      if (known != NameTable<Spelling>::kNone) return otherSpellings.At(known);
    }
    spelling = see(raw, position, fresh, failures, spelling.entry[host]);
    if (failures[host] || !fresh[host]) {
      otherSpellings.At(otherSpellings.Insert(NameKey(raw))) = spelling;
    }
    return spelling;
  }

  // The spelling `raw`, seen for the first time at `position`: its file,
  // and what each system's restore does on its first sight, the host's
  // restore having admitted it already (`fresh`, `failures` and `entry`
  // for the host).
  Spelling see(const std::string& raw, std::int64_t position,
               std::array<bool, kSystems>& fresh,
               std::array<Failure, kSystems>& failures, std::uint32_t entry) {
    Spelling spelling;
    spelling.entry[host] = failures[host] ? kNone : entry;
    // The host's restore numbers the files: a new file of it is a new
    // record; a path it refuses is one by the host's key.
    std::size_t other = 1 - host;
    failures[other] =
        judges[other]->restore.Admit(raw, spelling.entry[other], fresh[other]);
    if (failures[other]) spelling.entry[other] = kNone;
    entry = spelling.entry[host];
    if (entry != kNone && !fresh[host]) {
      spelling.file = judges[host]->fileOf[entry];
    } else {
      bool added = true;
      if (entry == kNone) {
        auto [refused, isNew] = refusedKeys.try_emplace(
            pathrules::Clean(pathrules::kHostFlavour, raw),
            static_cast<std::uint32_t>(report.files.size()));
        added = isNew;
        spelling.file = refused->second;
      } else {
        spelling.file = static_cast<std::uint32_t>(report.files.size());
      }
      if (added) {
        FileRecord& record = report.files.emplace_back();
        record.pathAt = report.names.size();
        record.pathLength = static_cast<std::uint32_t>(raw.size());
        report.names.append(raw);
        record.firstPosition = position;
        firstSpellings.emplace_back();
      }
    }
    const FileRecord& record = report.files[spelling.file];
    for (std::size_t s = 0; s < kSystems; ++s) {
      Judge& judge = *judges[s];
      if (failures[s]) {
        failed(s, failures[s], position, record, &raw);
        continue;
      }
      if (fresh[s]) {
        judge.fileOf.push_back(spelling.file);
        continue;
      }
      unsigned bit = BitOf(judge.flavour);
      pending.push_back(made(Kind::kSpelling, position, &record,
                             texts::kSpellingOf +
                                 std::string(report.Path(
                                     report.files[judge.fileOf[spelling.entry[s]]])),
                             bit, 0, &raw));
    }
    merge();
    std::size_t open = judges[host]->restore.OpenCount();
    if (open > mostOpen) {
      mostOpen = open;
      mostOpenAt = position;
    }
    if (!failures[host] && fresh[host]) firstSpellings.back() = spelling;
    return spelling;
  }

  // Adds [begin, end) to what the file's payloads cover and notes what it
  // covers again.
  void cover(std::uint32_t file, std::int64_t position, std::uint64_t begin,
             std::uint64_t end) {
    FileRecord& f = report.files[file];
    auto kept = coverage.empty() ? coverage.end() : coverage.find(file);
    if (kept == coverage.end()) {
      if (begin == f.size) {
        f.size = end;
        return;
      }
      kept = coverage.emplace(file, Coverage()).first;
      if (f.size > 0) static_cast<void>(kept->second.Add(0, f.size));
    }
    Coverage::Again again = kept->second.Add(begin, end);
    f.size = std::max(f.size, end);
    if (again.bytes == 0) return;
    RareCounts& counts = report.RareOf(f);
    counts.overlapBytes += again.bytes;
    if (++counts.overlaps > kNamedOverlaps) return;
    add(Kind::kOverlap, position, &f,
        texts::kOverlap + range(again.begin, again.end) +
            (again.bytes > again.end - again.begin
                 ? ", " + std::to_string(again.bytes) + " bytes in all"
                 : std::string()),
        kBoth, 0);
  }

  // One payload (or accepted unknown) chunk. False when the stream ends
  // inside it.
  bool payload(ChunkScanner& scanner, const ChunkHeader& h,
               std::int64_t position, const Spelling& spelling) {
    FileRecord& f = report.files[spelling.file];
    if (h.Type == ChunkTypeUnknown) ++report.RareOf(f).unknownChunks;
    if (h.PayLen > largestPayload) {
      largestPayload = h.PayLen;
      largestAt = position;
      largestFile = spelling.file;
    }
    std::array<bool, kSystems> placed{};
    unsigned admitted = 0;
    for (std::size_t s = 0; s < kSystems; ++s) {
      std::uint32_t entry = spelling.entry[s];
      if (entry == kNone) continue;
      admitted |= BitOf(judges[s]->flavour);
      Failure failure = judges[s]->restore.Place(entry, h.PayOffset, h.PayLen);
      if (failure) {
        failed(s, failure, position, f);
      } else {
        placed[s] = true;
      }
    }
    bool show = sink != nullptr && placed[host] && h.PayLen > 0;
    if (show) sink->Begin(spelling.file, report.Path(f), h.PayOffset);
    std::uint32_t crc = 0;
    for (;;) {
      std::string_view piece;
      if (Error err = scanner.Piece(piece)) {
        pending.clear();
        cut = err;
        return false;
      }
      // cppcheck-suppress knownConditionTrueFalse ; the scanner fills it through the reference
      if (piece.empty()) break;
      crc = Crc32Update(crc, piece.data(), piece.size());
      if (show) sink->Piece(piece);
      for (std::size_t s = 0; s < kSystems; ++s) {
        if (!placed[s]) continue;
        if (Failure failure = judges[s]->restore.Write(spelling.entry[s], piece)) {
          failed(s, failure, position, f);
          placed[s] = false;
        }
      }
    }
    merge();
    // Only a payload read whole is written.
    if (h.PayLen > 0 && placed[host]) {
      cover(spelling.file, position, h.PayOffset, h.PayOffset + h.PayLen);
    }
    if (Failure failure = Restore::Verify(crc, h.Checksum)) {
      add(Kind::kChecksum, position, &f, textOf(failure), kBoth, admitted);
    }
    return true;
  }

  // One chunk of the file of `spelling`. False when the stream ends
  // inside it.
  bool chunk(ChunkScanner& scanner, const ChunkHeader& h,
             std::int64_t position, const Spelling& spelling) {
    FileRecord& f = report.files[spelling.file];
    ++f.chunks;
    f.lastPosition = position;
    if (h.Type != ChunkTypeEnd) return payload(scanner, h, position, spelling);
    for (std::size_t s = 0; s < kSystems; ++s) {
      if (spelling.entry[s] == kNone) continue;
      if (Failure failure = judges[s]->restore.End(spelling.entry[s])) {
        failed(s, failure, position, f);
      }
    }
    merge();
    if (sink != nullptr) sink->End(spelling.file);
    if (!f.ended) {
      f.ended = true;
      fileDone(spelling.file, position, 0);
    }
    return true;
  }

  // What the end of file `i` tells, at `position`: the ranges no payload
  // covers (the first few, then how many more), chunks of unknown type, a
  // size beyond what the common file systems hold, and, in `unended`, the
  // systems whose restore still waits for its end chunk. The file's record
  // is final then.
  void fileDone(std::size_t i, std::int64_t position, unsigned unended) {
    FileRecord& f = report.files[i];
    std::uint64_t holes = 0;
    std::uint64_t moreBytes = 0;
    auto kept = coverage.empty() ? coverage.end()
                                 : coverage.find(static_cast<std::uint32_t>(i));
    if (kept != coverage.end()) kept->second.ForEachHole([&](std::uint64_t begin, std::uint64_t end) {
      report.RareOf(f).holeBytes += end - begin;
      if (++holes <= kNamedHoles) {
        add(Kind::kHole, position, &f, texts::kHole + range(begin, end), kBoth, 0);
      } else {
        moreBytes += end - begin;
      }
    });
    if (holes > kNamedHoles) {
      add(Kind::kHole, position, &f,
          texts::kHoleMore + std::to_string(holes - kNamedHoles) + texts::kMoreHoles +
              std::to_string(moreBytes) + texts::kBytesInAll,
          kBoth, 0);
    }
    if (kept != coverage.end()) coverage.erase(kept);
    RareCounts counts = report.Rare(f);
    if (counts.overlaps > kNamedOverlaps) {
      add(Kind::kOverlap, position, &f,
          texts::kOverlapsMore + std::to_string(counts.overlaps - kNamedOverlaps) +
              texts::kMoreTimes + std::to_string(counts.overlapBytes) + texts::kBytesInAll,
          kBoth, 0);
    }
    if (unended != 0) {
      add(Kind::kNoEnd, position, &f, texts::kNoEnd, unended, unended);
    }
    if (counts.unknownChunks > 0) {
      add(Kind::kUnknownChunks, position, &f,
          texts::kUnknownChunks + std::to_string(counts.unknownChunks), kBoth, 0);
    }
    if (f.size > machine.largestFile) {
      add(Kind::kLargeFile, position, &f,
          texts::kLargeFile + readable(f.size) + texts::kLargeFileNeeds, kBoth, 0);
    }
    tell();
    writer.FileDone(report, f);
  }

  // What only the end of a clean stream tells: the files without an end
  // chunk, and what the restore needs of the machine.
  void finish() {
    std::vector<unsigned> unended(report.files.size(), 0);
    for (const auto& judge : judges) {
      for (std::uint32_t entry : judge->restore.OpenFiles()) {
        unended[judge->fileOf[entry]] |= BitOf(judge->flavour);
      }
    }
    for (std::size_t i = 0; i < report.files.size(); ++i) {
      FileRecord& f = report.files[i];
      if (!f.ended) {
        fileDone(i, f.lastPosition, unended[i]);
      } else if (unended[i] != 0) {
        add(Kind::kNoEnd, f.lastPosition, &f, texts::kNoEnd, unended[i], unended[i]);
      }
    }
    if (largestPayload > machine.payloadMemory) {
      add(Kind::kMemory, largestAt, &report.files[largestFile],
          texts::kPayloadOf + readable(largestPayload) + texts::kPayloadNeeds,
          kBoth, 0);
    }
    if (mostOpen > machine.openFiles) {
      add(Kind::kDescriptors, mostOpenAt, nullptr,
          std::to_string(mostOpen) + texts::kOpenAtOnce +
              std::to_string(machine.openFiles),
          kBoth, 0);
    }
    tell();
  }
};

}  // namespace

Machine ThisMachine() {
  Machine machine;
  machine.payloadMemory = BufferRoom(platform::AvailableMemory());
  machine.openFiles = platform::OpenFileLimit();
  machine.largestFile = kLargestCommonFile;
  return machine;
}

Report Examine(ChunkScanner& scanner, unsigned judged, const Machine& machine,
               ReportWriter& writer, PayloadSink* sink) {
  Examination x(machine, sink, writer);
  x.report.judged = judged;
  ChunkHeader h;
  std::string lastPath;
  Spelling current;
  bool haveLast = false;
  for (;;) {
    std::int64_t position = scanner.Pos();
    Error err = scanner.Next(h);
    if (err.IsEndOfStream()) break;
    if (err) {
      // Named by its path when the header got that far.
      x.add(Kind::kStructure, position, nullptr, err.Text(), kBoth, kBoth);
      if (!h.Path.empty()) {
        x.held.back().hasPath = true;
        x.held.back().path = h.Path;
      }
      x.report.clean = false;
      break;
    }
    // A chunk cut short is never decoded: the unpacker meets nothing of
    // it but the stream's error, and neither does the report.
    std::size_t files = x.report.files.size();
    if (!haveLast || h.Path != lastPath) {
      lastPath.swap(h.Path);
      haveLast = true;
      current = x.spellingOf(lastPath, position);
    }
    if (!x.chunk(scanner, h, position, current)) {
      if (x.report.files.size() > files) {
        x.report.names.resize(x.report.files.back().pathAt);
        x.report.files.pop_back();
        x.firstSpellings.pop_back();
        x.coverage.erase(static_cast<std::uint32_t>(files));
      }
      x.held.clear();
      x.add(Kind::kStructure, position, nullptr, x.cut.Text(), kBoth, kBoth);
      x.held.back().hasPath = true;
      x.held.back().path = lastPath;
      x.report.clean = false;
      break;
    }
    x.tell();
    ++x.report.chunks;
    x.report.bytes = scanner.Pos();
  }
  x.tell();
  if (x.report.clean) {
    x.finish();
  } else {
    for (const FileRecord& f : x.report.files) {
      if (!f.ended) writer.FileDone(x.report, f);
    }
  }
  return std::move(x.report);
}

}  // namespace tarnwick::check
