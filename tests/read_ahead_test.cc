// The read-ahead ring between a pipe and the extraction: what it hands out,
// what it reads without waiting, and that a pipe fed in steps unpacks, or
// fails, exactly as the same bytes from a file do, wherever the chunks
// fall against the ring's end.
#include "tarnwick/input/read_ahead.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <tuple>
#include <vector>

#include "tarnwick/platform/platform.h"
#include "tests/extract_run.h"
#include "tests/memory_source.h"
#include "tests/temp_dir.h"
#include "xbgen/encode.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using testing::ExtractFrom;
using testing::Extracted;
using testing::MemorySource;
using testing::ReadFile;
using testing::SteppedPipe;
using testing::TempDir;

enum class Memory { kPlain, kMirrored };

RingAllocator allocator(Memory memory) {
  if (memory == Memory::kPlain) return PlainRingMemory;
  return platform::MirroredMemory;
}

// The smallest ring of a kind: plain memory of 64 bytes, mirrored memory
// of one page (or the system's allocation unit); nullopt where the system
// maps no mirrored memory.
std::optional<std::size_t> smallRing(Memory memory) {
  if (memory == Memory::kPlain) return 64;
  std::unique_ptr<RingMemory> probe = platform::MirroredMemory(1);
  if (!probe) return std::nullopt;
  return probe->size();
}

std::string patterned(std::size_t n, std::size_t seed) {
  std::string out(n, '\0');
  for (std::size_t i = 0; i < n; ++i) {
    out[i] = static_cast<char>('a' + (i * 7 + seed * 13 + i / 251) % 26);
  }
  return out;
}

// An archive and the files it unpacks to, by their paths with '/'.
struct Archive {
  std::string bytes;
  std::map<std::string, std::string> files;
  // Where each chunk begins, the length of its path and of its payload
  // (none for an end chunk).
  struct Chunk {
    std::size_t start;
    std::size_t pathLen;
    std::optional<std::size_t> payLen;
  };
  std::vector<Chunk> chunks;

  void payload(const std::string& path, const std::string& data) {
    chunks.push_back({bytes.size(), path.size(), data.size()});
    xbgen::AppendPayloadChunk(bytes, path, files[path].size(), data);
    files[path] += data;
  }
  void end(const std::string& path) {
    chunks.push_back({bytes.size(), path.size(), std::nullopt});
    xbgen::AppendEndChunk(bytes, path);
    files[path];
  }
};

// Payloads of two files in turn, of sizes around the ring's size, behind
// a first payload of `shift` bytes that moves every chunk boundary after
// it by that much.
Archive aroundTheRing(std::size_t ring, std::size_t shift) {
  Archive a;
  a.payload("pad", std::string(shift, 'p'));
  a.end("pad");
  const std::size_t sizes[] = {0,        1,        5,       ring / 3,
                               ring / 2, ring - 40, ring - 1, ring,
                               ring + 1, 2 * ring + 3, 7};
  const char* names[] = {"a", "d/b"};
  std::size_t i = 0;
  for (std::size_t size : sizes) {
    a.payload(names[i % 2], patterned(size, i));
    ++i;
  }
  a.end("a");
  a.end("d/b");
  return a;
}

// Every file below `dir`, by its path with '/'.
std::map<std::string, std::string> tree(const std::string& dir) {
  std::map<std::string, std::string> files;
  if (!fs::exists(fs::u8path(dir))) return files;
  for (const auto& entry : fs::recursive_directory_iterator(fs::u8path(dir))) {
    if (!entry.is_regular_file()) continue;
    files[fs::relative(entry.path(), fs::u8path(dir)).generic_string()] =
        ReadFile(entry.path());
  }
  return files;
}

struct Outcome {
  std::string err;
  std::string message;
  std::int64_t pos;
  std::map<std::string, std::string> files;
  friend bool operator==(const Outcome&, const Outcome&) = default;
};

void PrintTo(const Outcome& o, std::ostream* out) {
  *out << "{err \"" << o.err << "\", message \"" << o.message << "\", pos "
       << o.pos << ", " << o.files.size() << " files}";
}

// Texts with the target `dir` written as "{dir}", so that runs into two
// targets compare.
std::string withoutDir(std::string text, const std::string& dir) {
  for (std::size_t at = text.find(dir); at != std::string::npos;
       at = text.find(dir, at)) {
    text.replace(at, dir.size(), "{dir}");
  }
  return text;
}

Outcome outcome(ByteSource& source, const std::string& dir) {
  Extracted x = ExtractFrom(source, dir);
  return {withoutDir(x.err ? x.err.Text() : "", dir),
          withoutDir(x.message, dir), x.pos, tree(dir)};
}

// What the program does with the bytes of a file: blocks read from a source
// of known size.
Outcome fromFile(const std::string& bytes, const std::string& dir) {
  MemorySource file(bytes);
  SizedSource sized(file, bytes.size());
  BufferedSource buffered(sized);
  return outcome(buffered, dir);
}

// The same bytes from a pipe fed `step` bytes at a time, through a ring of
// `ring` bytes at first with `room` to spare beyond a payload it grows for.
Outcome fromPipe(const std::string& bytes, std::size_t step, Memory memory,
                 std::size_t ring, const std::string& dir) {
  SteppedPipe pipe(bytes, step);
  ReadAheadSource source(pipe, allocator(memory), nullptr, ring, ring / 2);
  return outcome(source, dir);
}

class PipeThroughRing
    : public ::testing::TestWithParam<std::tuple<Memory, std::size_t>> {
 protected:
  void SetUp() override {
    std::optional<std::size_t> small = smallRing(std::get<0>(GetParam()));
    if (!small) GTEST_SKIP() << "no mirrored memory on this system";
    ring_ = *small;
  }
  // Steps of the writer, as a fraction of the ring: 0 is one byte.
  std::size_t step() const {
    std::size_t fraction = std::get<1>(GetParam());
    return fraction == 0 ? 1 : ring_ * fraction / 8 + 3;
  }
  // The shifts that put a chunk boundary at every place against the
  // ring's end: all of them for a small ring, else those near its start,
  // its middle and its end, and 32 more spread over the rest.
  std::vector<std::size_t> shifts() const {
    std::vector<std::size_t> all;
    for (std::size_t s = 0; s < ring_; ++s) {
      if (ring_ <= 64 || s < 24 || s + 24 >= ring_ ||
          (s + 12 >= ring_ / 2 && s < ring_ / 2 + 12) ||
          s % (ring_ / 32) == 0) {
        all.push_back(s);
      }
    }
    return all;
  }

  std::size_t ring_ = 0;
  TempDir dir_;
};

INSTANTIATE_TEST_SUITE_P(
    Steps, PipeThroughRing,
    ::testing::Combine(::testing::Values(Memory::kPlain, Memory::kMirrored),
                       ::testing::Values(0, 1, 4, 7, 8, 9, 24)));

TEST_P(PipeThroughRing, UnpacksWhereverTheChunksFall) {
  int run = 0;
  for (std::size_t shift : shifts()) {
    Archive a = aroundTheRing(ring_, shift);
    std::string out = dir_ / ("out" + std::to_string(run++));
    Outcome o = fromPipe(a.bytes, step(), std::get<0>(GetParam()), ring_, out);
    ASSERT_EQ(o, (Outcome{"", "", static_cast<std::int64_t>(a.bytes.size()),
                          a.files}))
        << "shift " << shift;
    fs::remove_all(fs::u8path(out));
  }
}

// A stream that ends in any field of any chunk, wherever the chunks fall
// against the ring's end: the same error, message, position and files as
// from a file of those bytes. (Each run leaves the files it did not close
// open, as the program does, so the steps are fewer here.)
using CutPipeThroughRing = PipeThroughRing;

INSTANTIATE_TEST_SUITE_P(
    Steps, CutPipeThroughRing,
    ::testing::Combine(::testing::Values(Memory::kPlain, Memory::kMirrored),
                       ::testing::Values(0, 9)));

TEST_P(CutPipeThroughRing, StreamCutInEachFieldEndsAsFromAFile) {
  int run = 0;
  for (std::size_t shift : {std::size_t{5}, ring_ - 3}) {
    Archive a = aroundTheRing(ring_, shift);
    std::vector<std::size_t> cuts;
    for (const Archive::Chunk& c : a.chunks) {
      // Inside and at the edges of the magic, flags, type, path length,
      // path, payload fields and payload.
      std::vector<std::size_t> at = {0, 1, 7, 8, 9, 10, 13, 14, 14 + c.pathLen};
      if (c.pathLen > 0) at.push_back(14 + c.pathLen - 1);
      if (c.payLen) {
        for (std::size_t in : {1, 8, 16, 19, 20}) at.push_back(14 + c.pathLen + in);
        if (*c.payLen > 1) {
          at.push_back(34 + c.pathLen + *c.payLen / 2);
          at.push_back(34 + c.pathLen + *c.payLen - 1);
        }
      }
      for (std::size_t offset : at) cuts.push_back(c.start + offset);
    }
    for (std::size_t cut : cuts) {
      std::string bytes = a.bytes.substr(0, cut);
      std::string viaFile = dir_ / ("file" + std::to_string(run));
      std::string viaPipe = dir_ / ("pipe" + std::to_string(run++));
      Outcome expected = fromFile(bytes, viaFile);
      ASSERT_EQ(fromPipe(bytes, step(), std::get<0>(GetParam()), ring_, viaPipe),
                expected)
          << "shift " << shift << ", cut at " << cut;
      // Files a cut left open cannot be removed on Windows: they stay
      // until the temporary directory goes.
      std::error_code ignored;
      fs::remove_all(fs::u8path(viaFile), ignored);
      fs::remove_all(fs::u8path(viaPipe), ignored);
    }
  }
}

// The extractor lets the source read ahead between the pieces it writes:
// while a payload of four pieces is written, the pipe's writer, a piece
// ahead at each call, brings most of the next payload, which the reader
// then finds in the ring without waiting.
TEST(ReadAheadExtraction, ThePipeIsReadBetweenWritePieces) {
  TempDir dir;
  Archive a;
  a.payload("one", patterned(4 * kWritePiece, 1));
  a.payload("two", patterned(4 * kWritePiece, 2));
  a.end("one");
  a.end("two");
  SteppedPipe pipe(a.bytes, kWritePiece);
  ReadAheadSource source(pipe, PlainRingMemory, nullptr, 2 * a.bytes.size(),
                         0);
  Outcome o = outcome(source, dir / "out");
  EXPECT_EQ(o, (Outcome{"", "", static_cast<std::int64_t>(a.bytes.size()),
                        a.files}));
  // Five waits bring the first payload and a piece of the second, and the
  // four pieces written bring the rest (without the reads between them,
  // four more waits would).
  EXPECT_EQ(pipe.waits(), 5);
}

// Payloads of several pieces through a ring with little room beyond them,
// from a writer a piece ahead at every call: what is read ahead while a
// payload is written never lands on the part not yet written.
TEST(ReadAheadExtraction, APayloadBeingWrittenKeepsItsBytes) {
  for (Memory memory : {Memory::kPlain, Memory::kMirrored}) {
    std::optional<std::size_t> ring = smallRing(memory);
    if (!ring) continue;
    TempDir dir;
    Archive a;
    for (std::size_t i = 0; i < 6; ++i) {
      a.payload(i % 2 == 0 ? "one" : "two",
                patterned(4 * kWritePiece - 100 * i, i));
    }
    a.end("one");
    a.end("two");
    SteppedPipe pipe(a.bytes, kWritePiece);
    ReadAheadSource source(pipe, allocator(memory), nullptr, *ring,
                           kWritePiece / 2);
    EXPECT_EQ(outcome(source, dir / "out"),
              (Outcome{"", "", static_cast<std::int64_t>(a.bytes.size()),
                       a.files}));
  }
}

// ------------------------------------------------------- the source alone

std::string readAll(ByteSource& source) {
  std::string out;
  char buf[5];
  for (;;) {
    ReadResult r = source.Read(buf, sizeof buf);
    out.append(buf, r.n);
    if (r.status != ReadResult::kOk) return out;
  }
}

TEST(ReadAheadSource, ReadsAheadOnlyWhatThePipeHoldsAndViewsStay) {
  for (Memory memory : {Memory::kPlain, Memory::kMirrored}) {
    std::optional<std::size_t> ring = smallRing(memory);
    if (!ring) continue;
    std::string data = patterned(3 * *ring, 1);
    SteppedPipe pipe(data, *ring / 4 + 1);
    ReadAheadSource source(pipe, allocator(memory), nullptr, *ring, 0);
    // A run that ends near the ring's end, then one that wraps.
    ASSERT_EQ(source.Take(*ring - 3), data.substr(0, *ring - 3));
    ASSERT_EQ(source.Take(*ring / 2), data.substr(*ring - 3, *ring / 2));
    std::string_view run = source.Take(4);
    ASSERT_EQ(run, data.substr(*ring / 2 + *ring - 3, 4));
    int waits = pipe.waits();
    // Each call takes what arrived, never waiting, until the ring is full
    // around the four bytes still lent: all the way round a mirrored ring,
    // to the end of plain memory.
    for (int i = 0; i < 10; ++i) source.ReadAhead();
    // cppcheck-suppress knownConditionTrueFalse ; the source reads through it in between
    EXPECT_EQ(pipe.waits(), waits);
    EXPECT_EQ(run, data.substr(*ring / 2 + *ring - 3, 4));
    EXPECT_EQ(source.Take(*ring - 4),
              data.substr(*ring / 2 + *ring + 1, *ring - 4));
    if (memory == Memory::kMirrored) {
      EXPECT_EQ(pipe.consumed(), *ring / 2 + *ring - 3 + *ring);
      // cppcheck-suppress knownConditionTrueFalse ; the source reads through it in between
      EXPECT_EQ(pipe.waits(), waits);
    }
  }
}

// A writer far ahead of the reader fills the ring between two takes while
// the pipe still holds more: the calls that find the ring full read
// nothing, and every byte comes out in order, the end after the last one.
TEST(ReadAheadSource, AFullRingLeavesTheRestInThePipe) {
  for (Memory memory : {Memory::kPlain, Memory::kMirrored}) {
    std::optional<std::size_t> ring = smallRing(memory);
    if (!ring) continue;
    std::string data = patterned(4 * *ring, 4);
    SteppedPipe pipe(data, *ring / 2 + 1);
    ReadAheadSource source(pipe, allocator(memory), nullptr, *ring, 0);
    ASSERT_EQ(source.Take(3), data.substr(0, 3));
    for (int i = 0; i < 6; ++i) source.ReadAhead();
    ASSERT_LT(pipe.consumed(), data.size()) << "the ring is to fill first";
    EXPECT_EQ(readAll(source), data.substr(3));
  }
}

// A source that cannot tell what it holds (a file, here one in memory) is
// not read between pieces: a read might wait.
TEST(ReadAheadSource, NothingIsReadWhenNothingIsKnownToBeReady) {
  MemorySource file(patterned(100, 3), 10);
  ReadAheadSource source(file, PlainRingMemory, nullptr, 64, 0);
  ASSERT_EQ(source.Take(4), patterned(100, 3).substr(0, 4));
  int reads = file.reads();
  for (int i = 0; i < 3; ++i) source.ReadAhead();
  // cppcheck-suppress knownConditionTrueFalse ; the source reads through it in between
  EXPECT_EQ(file.reads(), reads);
}

TEST(ReadAheadSource, AnEndOrFailureReadAheadWaitsBehindTheBytes) {
  for (ReadResult::Status ending : {ReadResult::kEnd, ReadResult::kFail}) {
    SteppedPipe pipe("abcdefgh", 3, ending);
    ReadAheadSource source(pipe, PlainRingMemory, nullptr, 32, 16);
    ASSERT_EQ(source.Take(2), "ab");
    for (int i = 0; i < 5; ++i) source.ReadAhead();
    EXPECT_EQ(pipe.consumed(), 8u);
    char buf[16];
    ReadResult r = source.Read(buf, sizeof buf);
    EXPECT_EQ(std::string(buf, r.n), "cdefgh");
    EXPECT_EQ(r.status, ReadResult::kOk);
    EXPECT_EQ(source.Read(buf, sizeof buf).status, ending);
    // Told once; the source is asked again after that.
    EXPECT_EQ(source.Read(buf, sizeof buf).status, ending);
    EXPECT_EQ(pipe.waits(), 2);
  }
}

TEST(ReadAheadSource, GrowsForARunAndStopsWhereMemoryEnds) {
  std::string data = patterned(300, 2);
  SteppedPipe pipe(data, 50);
  std::uint64_t left = 1000;
  ReadAheadSource source(pipe, PlainRingMemory, [&] { return left; }, 32, 16);
  ASSERT_EQ(source.Take(100), data.substr(0, 100));
  EXPECT_EQ(source.RingSize(), 116u);
  // 100 bytes more than the ring are more than seven eighths of 100.
  left = 100;
  EXPECT_EQ(source.Take(200), "");
  EXPECT_EQ(source.RingSize(), 116u);
  EXPECT_EQ(readAll(source), data.substr(100));
}

// The reader's own checks of a length hold through the ring: a payload
// length far beyond what a pipe delivers ends in the read error once the
// pipe ends, with the fields counted and nothing more.
TEST(ReadAheadSource, ALengthPastThePipesEndIsTheReadError) {
  std::string bytes;
  xbgen::AppendPayloadChunk(bytes, "f", 0, "abc");
  bytes[22] = '\x7F';  // the top byte of the payload length
  for (Memory memory : {Memory::kPlain, Memory::kMirrored}) {
    std::optional<std::size_t> ring = smallRing(memory);
    if (!ring) continue;
    SteppedPipe pipe(bytes, 5);
    ReadAheadSource source(pipe, allocator(memory), nullptr, *ring, *ring / 2);
    XbReader reader = NewXbReader(source);
    Chunk chunk;
    EXPECT_TRUE(reader.Next(chunk).IsReadError());
    EXPECT_EQ(reader.Pos(), 35);
  }
}

}  // namespace
}  // namespace tarnwick
