#include "tarnwick/format/scanner.h"

#include <algorithm>
#include <utility>

namespace tarnwick {

ChunkScanner::ChunkScanner(ByteSource& source, MemoryProbe memory)
    : ChunkDecoder(source, std::move(memory)), piece_(new char[kPiece]) {}

Error ChunkScanner::Next(ChunkHeader& header) {
  for (std::string_view piece; left_ > 0;) {
    if (Error err = Piece(piece)) return err;
  }
  header.Reset();
  Error err = decodeHeader(header, path_);
  if (!err && header.Type != ChunkTypeEnd) left_ = header.PayLen;
  return err;
}

// A piece that the source holds already is handed out where it lies;
// otherwise it is read into the scanner's own buffer (a request as large
// as a buffered source's block goes straight to the system).
Error ChunkScanner::Piece(std::string_view& piece) {
  piece = {};
  if (left_ == 0) return Error();
  std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left_, kPiece));
  piece = reader_.TakeSome(n);
  if (piece.empty()) {
    ReadResult r = reader_.Read(piece_.get(), n);
    if (r.n == 0) {
      left_ = 0;
      return ErrXbstreamRead;
    }
    piece = std::string_view(piece_.get(), r.n);
  }
  left_ -= piece.size();
  advance(static_cast<std::int64_t>(piece.size()));
  return Error();
}

}  // namespace tarnwick
