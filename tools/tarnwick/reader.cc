#include "reader.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace tarnwick {
namespace {

enum class Outcome { kComplete, kCleanEnd, kShort, kFailed };

// Asks the source until all `n` bytes have arrived.
Outcome readFull(ByteSource& source, char* buf, std::size_t n) {
  std::size_t got = 0;
  while (got < n) {
    ReadResult r = source.Read(buf + got, n - got);
    got += r.n;
    if (got == n) break;
    if (r.status == ReadResult::kFail) return Outcome::kFailed;
    if (r.status == ReadResult::kEnd) {
      return got == 0 ? Outcome::kCleanEnd : Outcome::kShort;
    }
  }
  return Outcome::kComplete;
}

// A claimed length is reserved at once up to this size, or up to what the
// source is known to hold; beyond that the buffer doubles as bytes arrive.
// Reserved but untouched memory costs address space, not resident pages.
constexpr std::uint64_t kTrustedLength = std::uint64_t{16} << 20;

Error tooLarge(const char* what, std::uint64_t len) {
  return Error::New("chunk " + std::string(what) + " of " +
                    std::to_string(len) + " bytes does not fit in memory");
}

// Reads exactly `len` bytes into `buf`, growing it as the bytes arrive, so
// that a length running past the end of the input reserves no more than
// kTrustedLength, what the source is known to hold, or twice what arrived.
Error readGrowing(ByteSource& source, std::uint64_t len, const char* what,
                  PayloadBuffer& buf) {
  std::uint64_t want =
      std::min(len, std::max(kTrustedLength, source.Available()));
  while (buf.size() < len) {
    if (buf.size() == buf.capacity()) {
      if (want > static_cast<std::uint64_t>(PTRDIFF_MAX) ||
          !buf.Reserve(static_cast<std::size_t>(want))) {
        return tooLarge(what, len);
      }
      want = std::min(len, want * 2);
    }
    std::size_t room = buf.capacity() - buf.size();
    Outcome got = readFull(source, buf.data() + buf.size(), room);
    if (got != Outcome::kComplete) return ErrXbstreamRead;
    buf.set_size(buf.capacity());
  }
  return Error();
}

}  // namespace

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

Error XbReader::Next(Chunk& chunk) {
  ChunkHeader h;
  switch (readFull(reader_, h.Magic, sizeof h.Magic)) {
    case Outcome::kComplete:
      break;
    case Outcome::kCleanEnd:
      return ErrEndOfStream;
    default:
      return ErrXbstreamRead;
  }
  if (std::memcmp(h.Magic, ChunkMagic.data(), sizeof h.Magic) != 0) {
    return Error::New("wrong chunk magic");
  }

  unsigned char field[8];
  if (readFull(reader_, reinterpret_cast<char*>(field), 1) !=
      Outcome::kComplete) {
    return ErrXbstreamRead;
  }
  h.Flags = field[0];
  if (readFull(reader_, reinterpret_cast<char*>(field), 1) !=
      Outcome::kComplete) {
    return ErrXbstreamRead;
  }
  h.Type = validateChunkType(field[0]);
  if (h.Type == ChunkTypeUnknown && (h.Flags & FlagAcceptUnknown) == 0) {
    return Error::New("unknown chunk type");
  }

  if (readFull(reader_, reinterpret_cast<char*>(field), 4) !=
      Outcome::kComplete) {
    return ErrXbstreamRead;
  }
  h.PathLen = DecodeFixed32(field);
  advance(kChunkHeadSize);

  if (h.PathLen > 0) {
    PayloadBuffer path;
    if (Error err = readGrowing(reader_, h.PathLen, "path", path)) return err;
    h.Path.assign(path.data(), path.size());
    advance(h.PathLen);
  }
  if (h.Type == ChunkTypeEnd) {
    chunk = Chunk(std::move(h), PayloadBuffer());
    return Error();
  }

  for (std::uint64_t* value : {&h.PayLen, &h.PayOffset}) {
    if (readFull(reader_, reinterpret_cast<char*>(field), 8) !=
        Outcome::kComplete) {
      return ErrXbstreamRead;
    }
    *value = DecodeFixed64(field);
  }
  if (readFull(reader_, reinterpret_cast<char*>(field), 4) !=
      Outcome::kComplete) {
    return ErrXbstreamRead;
  }
  h.Checksum = DecodeFixed32(field);
  advance(kPayloadFieldsSize);

  PayloadBuffer payload;
  if (h.PayLen > 0) {
    if (Error err = readGrowing(reader_, h.PayLen, "payload", payload)) {
      return err;
    }
    advance(static_cast<std::int64_t>(h.PayLen));
  }
  chunk = Chunk(std::move(h), std::move(payload));
  return Error();
}

}  // namespace tarnwick
