/*
 * Defines the two sentinel errors and lets a chunk's payload be consumed in pieces through a
 * cursor, then given up for reuse.
 */
#include "types.h"

#include <algorithm>

namespace tarnwick {

const Error ErrXbstreamRead = Error::New("xbstream read error");
const Error ErrEndOfStream = Error::New("EOF");

ByteBuffer Chunk::TakeStorage() {
  read_ = 0;
  return std::move(payload_);
}

std::string_view Chunk::Read(std::size_t max) {
  std::size_t n = std::min(max, payload_.size() - read_);
  std::string_view piece(payload_.data() + read_, n);
  read_ += n;
  return piece;
}

}  // namespace tarnwick
