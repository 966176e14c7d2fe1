#include "tarnwick/format/decoder.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "tarnwick/format/little_endian.h"
#include "tarnwick/messages/reasons.h"

namespace tarnwick {
namespace {

enum class Filled { kComplete, kCleanEnd, kShort, kFailed };

// Asks the source until all `n` bytes have arrived.
Filled readFull(ByteSource& source, char* buf, std::size_t n) {
  std::size_t got = 0;
  while (got < n) {
    ReadResult r = source.Read(buf + got, n - got);
    got += r.n;
    if (got == n) break;
    if (r.status == ReadResult::kFail) return Filled::kFailed;
    if (r.status == ReadResult::kEnd) {
      return got == 0 ? Filled::kCleanEnd : Filled::kShort;
    }
  }
  return Filled::kComplete;
}

// On an input of unknown size a claimed length is reserved at once only up
// to this size; beyond that the buffer doubles as the bytes arrive.
constexpr std::uint64_t kTrustedLength = std::uint64_t{16} << 20;

// What a full buffer of `capacity` bytes grows to for a length of `len`,
// before the memory left is considered: all of it when the input's size is
// known, else twice the buffer, at least kTrustedLength.
std::uint64_t wantedCapacity(std::uint64_t len, std::size_t capacity,
                             const std::optional<std::uint64_t>& remaining) {
  if (remaining) return len;
  return std::min(len, std::max(kTrustedLength, std::uint64_t{2} * capacity));
}

Error tooLarge(const char* what, std::uint64_t len) {
  return Error::New("chunk " + std::string(what) + " of " +
                    std::to_string(len) + " bytes " +
                    reasons::kDoesNotFitInMemory);
}

}  // namespace

ChunkDecoder::ChunkDecoder(ByteSource& source, MemoryProbe memory)
    : reader_(source), memory_(std::move(memory)) {}

// Reads exactly `len` bytes into `buf`, which keeps its capacity from
// earlier chunks. A length that runs past the known end of the input, as
// the source tells it when asked again, fails at once, before any of it is
// read. Otherwise the buffer grows as the
// bytes arrive: all at once for an input of known size, by doubling from
// kTrustedLength for a pipe, so that a length beyond the end of a pipe
// costs about what arrived. No growth takes more than seven eighths of the
// memory left; when none is left, the length does not fit in memory, and
// that is the error, before the system has to end the process.
Error ChunkDecoder::readExact(std::uint64_t len, const char* what,
                          ByteBuffer& buf) {
  buf.set_size(0);
  std::optional<std::uint64_t> remaining = reader_.Remaining();
  // The end known so far may have moved on: it is asked once more before
  // the length counts as running past it.
  if (remaining && len > *remaining) remaining = reader_.Recount();
  if (remaining && len > *remaining) return ErrXbstreamRead;
  while (buf.size() < len) {
    if (buf.size() == buf.capacity()) {
      std::uint64_t want = wantedCapacity(len, buf.capacity(), remaining);
      std::uint64_t room = BufferRoom(memory_ ? memory_() : UINT64_MAX);
      if (want - buf.capacity() > room) want = buf.capacity() + room;
      if (want == buf.capacity() ||
          want > static_cast<std::uint64_t>(PTRDIFF_MAX) ||
          !buf.Reserve(static_cast<std::size_t>(want))) {
        return tooLarge(what, len);
      }
    }
    std::size_t end = static_cast<std::size_t>(
        std::min<std::uint64_t>(len, buf.capacity()));
    Filled got = readFull(reader_, buf.data() + buf.size(), end - buf.size());
    if (got != Filled::kComplete) return ErrXbstreamRead;
    buf.set_size(end);
  }
  return Error();
}

ChunkType validateChunkType(std::uint8_t code) {
  switch (code) {
    case ChunkTypePayload:
      return ChunkTypePayload;
    case ChunkTypeEnd:
      return ChunkTypeEnd;
    default:
      return ChunkTypeUnknown;
  }
}

namespace {

// Fixed fields: a view of the source's buffer when it holds them all,
// else read piece by piece into `scratch`, so that a failure is told at
// the field where it happens.
class Fields {
 public:
  Fields(ByteSource& source, std::size_t n, char* scratch)
      : source_(source), scratch_(scratch) {
    std::string_view held = source.Take(n);
    at_ = held.empty() ? scratch : held.data();
  }
  // Makes bytes [from, from + n) of the fields available.
  Filled Read(std::size_t from, std::size_t n) {
    return at_ == scratch_ ? readFull(source_, scratch_ + from, n)
                           : Filled::kComplete;
  }
  const unsigned char* at(std::size_t from) const {
    return reinterpret_cast<const unsigned char*>(at_) + from;
  }

 private:
  ByteSource& source_;
  char* scratch_;
  const char* at_;
};

}  // namespace

Error ChunkDecoder::decodeHeader(ChunkHeader& header, ByteBuffer& scratch) {
  char headScratch[kChunkHeadSize];
  Fields head(reader_, kChunkHeadSize, headScratch);
  switch (head.Read(0, sizeof header.Magic)) {
    case Filled::kComplete:
      break;
    case Filled::kCleanEnd:
      return ErrEndOfStream;
    default:
      return ErrXbstreamRead;
  }
  std::memcpy(header.Magic, head.at(0), sizeof header.Magic);
  if (std::memcmp(header.Magic, ChunkMagic.data(), sizeof header.Magic) != 0) {
    return Error::New(reasons::kWrongChunkMagic);
  }
  if (head.Read(8, 2) != Filled::kComplete) return ErrXbstreamRead;
  header.Flags = *head.at(8);
  header.Type = validateChunkType(*head.at(9));
  if (header.Type == ChunkTypeUnknown &&
      (header.Flags & FlagAcceptUnknown) == 0) {
    return Error::New(reasons::kUnknownChunkType);
  }
  if (head.Read(10, 4) != Filled::kComplete) return ErrXbstreamRead;
  header.PathLen = DecodeFixed32(head.at(10));
  advance(kChunkHeadSize);

  if (header.PathLen > 0) {
    std::string_view held = reader_.Take(header.PathLen);
    if (held.empty()) {
      if (Error err = readExact(header.PathLen, "path", scratch)) return err;
      held = std::string_view(scratch.data(), scratch.size());
    }
    header.Path.assign(held);
    advance(header.PathLen);
  }
  if (header.Type == ChunkTypeEnd) return Error();

  char fieldScratch[kPayloadFieldsSize];
  Fields fields(reader_, kPayloadFieldsSize, fieldScratch);
  if (fields.Read(0, kPayloadFieldsSize) != Filled::kComplete) {
    return ErrXbstreamRead;
  }
  header.PayLen = DecodeFixed64(fields.at(0));
  header.PayOffset = DecodeFixed64(fields.at(8));
  header.Checksum = DecodeFixed32(fields.at(16));
  advance(kPayloadFieldsSize);
  return Error();
}

}  // namespace tarnwick
