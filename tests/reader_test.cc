#include "tarnwick/format/reader.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tarnwick/format/scanner.h"
#include "tarnwick/input/read_ahead.h"
#include "tarnwick/messages/reasons.h"
#include "tests/memory_source.h"
#include "xbgen/encode.h"

namespace tarnwick {
namespace {

using testing::MemorySource;

// The payload chunk of path "a" and payload "abc" at offset 0, 38 bytes.
const std::string kPayloadChunk(
    "XBSTCK01\x00\x50\x01\x00\x00\x00"
    "a"
    "\x03\x00\x00\x00\x00\x00\x00\x00"
    "\x00\x00\x00\x00\x00\x00\x00\x00"
    "\xC2\x41\x24\x35"
    "abc",
    38);

// The end chunk of path "a", 15 bytes.
const std::string kEndChunk("XBSTCK01\x00\x45\x01\x00\x00\x00" "a", 15);

std::string readAll(Chunk& chunk, std::size_t piece) {
  std::string out;
  for (std::string_view p = chunk.Read(piece); !p.empty();
       p = chunk.Read(piece)) {
    out.append(p);
  }
  return out;
}

// Every source is tried directly, one byte per read, through a small
// buffer, through a buffer that holds whole chunks (whose fields and
// payloads the reader then takes where they lie) and through a read-ahead
// ring that starts too small for most chunks, fed three bytes at a time;
// none of which must change what Next returns or what Pos counts.
enum class Feed { kWhole, kByteByByte, kBuffered, kBufferedWhole, kReadAhead };

// The bytes of an archive as one feed hands them out.
struct Feeding {
  Feeding(const std::string& bytes, Feed feed,
          MemorySource::Ending ending = MemorySource::kEnd)
      : source(bytes,
               feed == Feed::kByteByByte  ? 1
               : feed == Feed::kReadAhead ? 3
                                          : SIZE_MAX,
               ending),
        buffered(source, feed == Feed::kBufferedWhole ? 1 << 16 : 5),
        readAhead(source, PlainRingMemory, nullptr, 8, 4),
        from(feed == Feed::kBuffered || feed == Feed::kBufferedWhole
                 ? static_cast<ByteSource&>(buffered)
             : feed == Feed::kReadAhead ? static_cast<ByteSource&>(readAhead)
                                        : source) {}
  MemorySource source;
  BufferedSource buffered;
  ReadAheadSource readAhead;
  ByteSource& from;
};

class ReaderTest : public ::testing::TestWithParam<Feed> {
 protected:
  // A chunk's payload may be a view into the source's buffer, so the run
  // keeps the feeding alive for as long as its chunk is read.
  struct Run {
    std::unique_ptr<Feeding> feeding;
    Error err;
    Chunk chunk;
    std::int64_t pos;
  };

  Run next(const std::string& bytes,
           MemorySource::Ending ending = MemorySource::kEnd) {
    Run run;
    run.feeding = std::make_unique<Feeding>(bytes, GetParam(), ending);
    XbReader reader = NewXbReader(run.feeding->from);
    run.err = reader.Next(run.chunk);
    run.pos = reader.Pos();
    return run;
  }
};

INSTANTIATE_TEST_SUITE_P(Feeds, ReaderTest,
                         ::testing::Values(Feed::kWhole, Feed::kByteByByte,
                                           Feed::kBuffered,
                                           Feed::kBufferedWhole,
                                           Feed::kReadAhead));

TEST_P(ReaderTest, DecodesThePayloadChunkFixture) {
  Feeding feeding(kPayloadChunk, GetParam());
  XbReader reader = NewXbReader(feeding.from);
  Chunk chunk;
  ASSERT_FALSE(reader.Next(chunk));
  EXPECT_EQ(std::string(chunk.Magic, 8), "XBSTCK01");
  EXPECT_EQ(chunk.Flags, 0);
  EXPECT_EQ(chunk.Type, ChunkTypePayload);
  EXPECT_EQ(chunk.PathLen, 1u);
  EXPECT_EQ(chunk.Path, "a");
  EXPECT_EQ(chunk.PayLen, 3u);
  EXPECT_EQ(chunk.PayOffset, 0u);
  EXPECT_EQ(chunk.Checksum, 0x352441C2u);
  EXPECT_EQ(readAll(chunk, 2), "abc");
  EXPECT_TRUE(chunk.Read(10).empty());
  EXPECT_EQ(reader.Pos(), 38);
  EXPECT_TRUE(reader.Next(chunk).IsEndOfStream());
  EXPECT_EQ(reader.Pos(), 38);
}

TEST_P(ReaderTest, DecodesTheEndChunkFixture) {
  Run run = next(kEndChunk);
  ASSERT_FALSE(run.err);
  EXPECT_EQ(run.chunk.Type, ChunkTypeEnd);
  EXPECT_EQ(run.chunk.Path, "a");
  EXPECT_EQ(run.chunk.PayLen, 0u);
  EXPECT_EQ(run.chunk.PayOffset, 0u);
  EXPECT_EQ(run.chunk.Checksum, 0u);
  EXPECT_TRUE(run.chunk.Read(10).empty());
  EXPECT_EQ(run.pos, 15);
}

TEST_P(ReaderTest, EmptyInputIsTheEndOfTheStream) {
  Run run = next("");
  EXPECT_TRUE(run.err.IsEndOfStream());
  EXPECT_EQ(run.pos, 0);
}

// Every truncation point of the payload chunk: the read error, never the
// end of the stream, and Pos counting only the pieces read completely.
TEST_P(ReaderTest, TruncationKeepsThePiecesReadSoFar) {
  for (std::size_t len = 1; len < kPayloadChunk.size(); ++len) {
    SCOPED_TRACE("input of " + std::to_string(len) + " bytes");
    std::int64_t pos = len < 14 ? 0 : len < 15 ? 14 : len < 35 ? 15 : 35;
    Run run = next(kPayloadChunk.substr(0, len));
    EXPECT_TRUE(run.err.IsReadError());
    EXPECT_EQ(run.err.Text(), reasons::kXbstreamRead);
    EXPECT_EQ(run.pos, pos);
  }
}

TEST_P(ReaderTest, EndTogetherWithTheLastBytesCompletesTheRead) {
  Run run = next(kPayloadChunk, MemorySource::kEndWithLastBytes);
  ASSERT_FALSE(run.err);
  EXPECT_EQ(readAll(run.chunk, 100), "abc");
  EXPECT_EQ(run.pos, 38);
}

TEST_P(ReaderTest, SourceFailureIsTheReadError) {
  // At the first byte of a chunk, and inside the payload.
  EXPECT_TRUE(next("", MemorySource::kFail).err.IsReadError());
  Run run = next(kPayloadChunk.substr(0, 36), MemorySource::kFail);
  EXPECT_TRUE(run.err.IsReadError());
  EXPECT_EQ(run.pos, 35);
}

TEST_P(ReaderTest, WrongMagicInAnyPosition) {
  std::vector<std::string> magics = {"xbstck01", "XBSTCK02", "YBSTCK01"};
  for (std::size_t i = 0; i < 8; ++i) {
    std::string m = "XBSTCK01";
    m[i] = '?';
    magics.push_back(m);
  }
  for (const std::string& magic : magics) {
    SCOPED_TRACE(magic);
    Run run = next(magic + kPayloadChunk.substr(8));
    EXPECT_EQ(run.err.Text(), reasons::kWrongChunkMagic);
    EXPECT_EQ(run.err.code(), Error::Code::kFailed)
        << "neither the end of the stream nor the read error";
    EXPECT_EQ(run.pos, 0);
  }
}

TEST_P(ReaderTest, UnknownTypeFollowsTheAcceptFlag) {
  struct Case {
    std::uint8_t flags, type;
    bool accepted;
  };
  const Case cases[] = {
      {0x00, 0x00, false}, {0x00, 'p', false}, {0x02, 'e', false},
      {0xFE, 0x51, false}, {0x01, 0x00, true}, {0x03, 'p', true},
      {0xFF, 'e', true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("flags " + std::to_string(c.flags) + " type " +
                 std::to_string(c.type));
    std::string bytes;
    xbgen::AppendPayloadChunk(bytes, "dir/f", 7, "hello", c.flags, c.type);
    // Rejection comes before the path length is read: cut the input there.
    Run run = next(c.accepted ? bytes : bytes.substr(0, 10));
    if (c.accepted) {
      ASSERT_FALSE(run.err);
      EXPECT_EQ(run.chunk.Type, ChunkTypeUnknown);
      EXPECT_EQ(run.chunk.Flags, c.flags);
      EXPECT_EQ(run.chunk.PayOffset, 7u);
      EXPECT_EQ(readAll(run.chunk, 3), "hello");
      EXPECT_EQ(run.pos, 34 + 5 + 5);
    } else {
      EXPECT_EQ(run.err.Text(), reasons::kUnknownChunkType);
      EXPECT_EQ(run.pos, 0);
    }
  }
}

TEST_P(ReaderTest, FlagBitsChangeNothingForKnownTypes) {
  std::string bytes;
  xbgen::AppendPayloadChunk(bytes, "p", 0, "xy", 0xFF);
  xbgen::AppendEndChunk(bytes, "p", 0xFF);
  Run run = next(bytes);
  ASSERT_FALSE(run.err);
  EXPECT_EQ(run.chunk.Type, ChunkTypePayload);
  EXPECT_EQ(run.pos, 34 + 1 + 2);
}

TEST_P(ReaderTest, ZeroLengths) {
  std::string end;
  xbgen::AppendEndChunk(end, "");
  Run run = next(end);
  ASSERT_FALSE(run.err);
  EXPECT_EQ(run.chunk.Path, "");
  EXPECT_EQ(run.pos, 14);

  std::string empty;
  xbgen::AppendPayloadChunk(empty, "", 99, "");
  run = next(empty);
  ASSERT_FALSE(run.err);
  EXPECT_EQ(run.chunk.PayLen, 0u);
  EXPECT_EQ(run.chunk.PayOffset, 99u);
  EXPECT_TRUE(run.chunk.Read(10).empty());
  EXPECT_EQ(run.pos, 34);
}

// Lengths that run past the end of the input end in the read error and
// reserve no memory for what they claim.
TEST_P(ReaderTest, LengthsBeyondTheInput) {
  std::string path(kPayloadChunk.substr(0, 10) + "\xFF\xFF\xFF\xFF" + "abc");
  Run run = next(path);
  EXPECT_TRUE(run.err.IsReadError());
  EXPECT_EQ(run.pos, 14);

  for (std::uint64_t claimed : {std::uint64_t{4}, std::uint64_t{1} << 40,
                                ~std::uint64_t{0}}) {
    std::string bytes;
    xbgen::AppendRawPayloadChunk(bytes, "a", claimed, 0, 0, "abc");
    run = next(bytes);
    EXPECT_TRUE(run.err.IsReadError());
    EXPECT_EQ(run.pos, 35);
  }
}

TEST_P(ReaderTest, EndChunkFollowedByPayloadFieldsIsWrongMagic) {
  Feeding feeding(kEndChunk + kPayloadChunk.substr(15), GetParam());
  XbReader reader = NewXbReader(feeding.from);
  Chunk chunk;
  ASSERT_FALSE(reader.Next(chunk));
  EXPECT_EQ(reader.Next(chunk).Text(), reasons::kWrongChunkMagic);
  EXPECT_EQ(reader.Pos(), 15);
}

// From a source of known size, a length past its end fails before any of
// it is read: nothing is reserved for it and no byte after the length
// fields is asked for.
TEST(XbReader, LengthsPastAKnownEndFailAtOnce) {
  struct Case {
    const char* name;
    std::string bytes;
    std::int64_t pos;  // the pieces read before the length
  };
  std::string path(kPayloadChunk.substr(0, 10) + "\xFF\xFF\xFF\xFF" +
                   std::string(1000, 'p'));
  std::string payload;
  xbgen::AppendRawPayloadChunk(payload, "a", std::uint64_t{1} << 40, 0, 0,
                               std::string(1000, 'x'));
  std::string oneShort;
  xbgen::AppendRawPayloadChunk(oneShort, "a", 1000, 0, 0,
                               std::string(999, 'x'));
  const Case cases[] = {
      {"path", path, 14},
      {"payload", payload, 35},
      {"payload one byte short", oneShort, 35},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemorySource source(c.bytes);
    SizedSource sized(source, c.bytes.size());
    XbReader reader = NewXbReader(sized);
    Chunk chunk;
    EXPECT_TRUE(reader.Next(chunk).IsReadError());
    EXPECT_EQ(reader.Pos(), c.pos);
    EXPECT_EQ(source.consumed(), static_cast<std::size_t>(c.pos));
  }
}

// From a pipe, a claimed length grows the buffer only as its bytes arrive
// and only into the memory left: a short input is the read error, and more
// than the memory holds is an error of its own.
TEST(XbReader, GrowthFromAPipeStopsWhereMemoryEnds) {
  constexpr std::uint64_t kClaim = std::uint64_t{1} << 40;
  struct Case {
    std::size_t arriving;
    std::string error;
  };
  const Case cases[] = {
      {std::size_t{100} << 10, reasons::kXbstreamRead},
      {std::size_t{10} << 20,
       "chunk payload of 1099511627776 bytes does not fit in memory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arriving);
    std::string bytes;
    // An empty path: the payload is the only thing that takes memory.
    xbgen::AppendRawPayloadChunk(bytes, "", kClaim, 0, 0,
                                 std::string(c.arriving, 'x'));
    MemorySource source(bytes);
    // 8 MiB left at first, then nothing: the buffer has taken it.
    int asked = 0;
    XbReader reader(source, [&asked]() -> std::uint64_t {
      return asked++ == 0 ? std::uint64_t{8} << 20 : 0;
    });
    Chunk chunk;
    EXPECT_EQ(reader.Next(chunk).Text(), c.error);
    EXPECT_EQ(reader.Pos(), 34);
    EXPECT_LE(source.consumed(), 34 + (std::size_t{7} << 20));
  }
}

// From a pipe, a payload larger than the first reservation grows the buffer
// past it and arrives whole, each byte in its place.
TEST(XbReader, PayloadBeyondTheFirstReservationFromAPipe) {
  std::string payload((std::size_t{16} << 20) + 1000, '\0');
  for (std::size_t i = 0; i < payload.size(); ++i) {
    payload[i] = static_cast<char>((i * 7919) >> 3);
  }
  std::string bytes;
  xbgen::AppendPayloadChunk(bytes, "p", 0, payload);
  MemorySource source(bytes, std::size_t{1} << 20);
  XbReader reader = NewXbReader(source);
  Chunk chunk;
  ASSERT_FALSE(reader.Next(chunk));
  EXPECT_EQ(chunk.PayLen, payload.size());
  EXPECT_TRUE(readAll(chunk, std::size_t{1} << 20) == payload);
  EXPECT_EQ(reader.Pos(), static_cast<std::int64_t>(bytes.size()));
}

// A file that grew after its size was learned: a length past the size
// known so far is read when the source, asked again, knows a later end;
// without a later end it is the read error, before anything is read.
TEST(XbReader, ALengthPastTheKnownEndAsksForTheSizeAgain) {
  std::string bytes;
  xbgen::AppendPayloadChunk(bytes, "a", 0, "one");
  std::size_t atStart = bytes.size();
  xbgen::AppendPayloadChunk(bytes, "b", 0, std::string(5000, 'b'));
  struct Case {
    const char* name;
    std::optional<std::uint64_t> now;  // what the size probe answers
    bool read;
  } const cases[] = {
      {"grown", bytes.size(), true},
      {"not grown", atStart, false},
      {"size unknown", std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemorySource source(bytes);
    SizedSource sized(source, atStart, [&c] { return c.now; });
    BufferedSource buffered(sized, 64);
    XbReader reader = NewXbReader(buffered);
    Chunk chunk;
    ASSERT_FALSE(reader.Next(chunk));
    Error err = reader.Next(chunk);
    EXPECT_EQ(err.code(), c.read ? Error::Code::kOk : Error::Code::kRead)
        << err.Text();
    // A failure keeps the header, the path and the payload fields.
    EXPECT_EQ(reader.Pos(), static_cast<std::int64_t>(
                                c.read ? bytes.size() : atStart + 14 + 1 + 20));
  }
}

// One chunk handed back to Next serves every payload: the storage of the
// first, largest payload holds the later ones, and an end chunk between
// them keeps it.
TEST(XbReader, PayloadStorageIsReused) {
  std::string bytes;
  xbgen::AppendPayloadChunk(bytes, "a", 0, std::string(5000, 'a'));
  xbgen::AppendEndChunk(bytes, "a");
  xbgen::AppendPayloadChunk(bytes, "b", 0, std::string(3000, 'b'));
  MemorySource source(bytes);
  SizedSource sized(source, bytes.size());
  XbReader reader = NewXbReader(sized);
  Chunk chunk;
  ASSERT_FALSE(reader.Next(chunk));
  const char* storage = chunk.Read(1).data();
  ASSERT_FALSE(reader.Next(chunk));
  EXPECT_EQ(chunk.Type, ChunkTypeEnd);
  EXPECT_TRUE(chunk.Read(10).empty());
  ASSERT_FALSE(reader.Next(chunk));
  EXPECT_EQ(chunk.Path, "b");
  std::string_view first = chunk.Read(1);
  EXPECT_EQ(first.data(), storage);
  EXPECT_EQ(std::string(first) + readAll(chunk, 1000), std::string(3000, 'b'));
}

// Both readers hand each chunk back through the same header, which keeps
// its path's storage: an end chunk read after a payload chunk must not keep
// the payload's fields, nor a shorter path the end of a longer one.
TEST(ChunkReaders, EachChunkStartsFromAnEmptyHeader) {
  std::string bytes;
  xbgen::AppendPayloadChunk(bytes, "long/path/name", 7, "payload");
  xbgen::AppendEndChunk(bytes, "a");
  auto expectEnd = [](const ChunkHeader& h) {
    EXPECT_EQ(h.Type, ChunkTypeEnd);
    EXPECT_EQ(h.Path, "a");
    EXPECT_EQ(h.PayLen, 0u);
    EXPECT_EQ(h.PayOffset, 0u);
    EXPECT_EQ(h.Checksum, 0u);
  };
  {
    MemorySource source(bytes);
    XbReader reader = NewXbReader(source);
    Chunk chunk;
    ASSERT_FALSE(reader.Next(chunk));
    ASSERT_FALSE(reader.Next(chunk));
    expectEnd(chunk);
  }
  {
    MemorySource source(bytes);
    ChunkScanner scanner(source);
    ChunkHeader header;
    ASSERT_FALSE(scanner.Next(header));
    ASSERT_EQ(header.PayLen, 7u);
    ASSERT_FALSE(scanner.Next(header));
    expectEnd(header);
  }
}

TEST(XbReader, PosAfterEachChunkIsTheSumOfTheirSizes) {
  std::string bytes;
  std::vector<std::int64_t> ends;
  xbgen::AppendPayloadChunk(bytes, "x/1", 5, std::string(70000, 'q'));
  ends.push_back(static_cast<std::int64_t>(bytes.size()));
  xbgen::AppendEndChunk(bytes, "y");
  ends.push_back(static_cast<std::int64_t>(bytes.size()));
  xbgen::AppendPayloadChunk(bytes, "x/1", 0, "zz", 1, 'Q');
  ends.push_back(static_cast<std::int64_t>(bytes.size()));
  xbgen::AppendEndChunk(bytes, "x/1");
  ends.push_back(static_cast<std::int64_t>(bytes.size()));

  MemorySource source(bytes, 4096);
  BufferedSource buffered(source, 1000);
  XbReader reader = NewXbReader(buffered);
  Chunk chunk;
  for (std::int64_t end : ends) {
    ASSERT_FALSE(reader.Next(chunk));
    EXPECT_EQ(reader.Pos(), end);
  }
  EXPECT_TRUE(reader.Next(chunk).IsEndOfStream());
  EXPECT_TRUE(reader.Next(chunk).IsEndOfStream()) << "asks the source again";
}

// TakeSome hands out views of what the block holds, filling an empty
// block first; a request as large as the block, or an end or failure of
// the input, is left to Read, which reads straight or reports it.
TEST(BufferedSource, TakeSomeHandsOutWhatItsBlockHolds) {
  std::string data;
  for (int i = 0; i < 250; ++i) data.push_back(static_cast<char>(i));
  for (MemorySource::Ending ending :
       {MemorySource::kEnd, MemorySource::kFail, MemorySource::kEndWithLastBytes}) {
    MemorySource source(data, SIZE_MAX, ending);
    BufferedSource buffered(source, 100);
    EXPECT_EQ(buffered.TakeSome(30), data.substr(0, 30));
    EXPECT_EQ(buffered.TakeSome(90), data.substr(30, 70)) << "what the block holds";
    EXPECT_TRUE(buffered.TakeSome(100).empty()) << "a whole block is read straight";
    char buf[120];
    ReadResult r = buffered.Read(buf, sizeof buf);
    EXPECT_EQ(std::string(buf, r.n), data.substr(100, 120));
    EXPECT_EQ(buffered.TakeSome(50), data.substr(220));
    EXPECT_TRUE(buffered.TakeSome(10).empty());
    r = buffered.Read(buf, 10);
    EXPECT_EQ(r.n, 0u);
    EXPECT_EQ(r.status,
              ending == MemorySource::kFail ? ReadResult::kFail : ReadResult::kEnd);
  }
}

}  // namespace
}  // namespace tarnwick
