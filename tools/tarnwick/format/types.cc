/*
 * Defines the shared read errors and the cursor over a chunk's payload.
 */
#include "tarnwick/format/types.h"

#include "tarnwick/messages/reasons.h"

namespace tarnwick {

const Error ErrXbstreamRead = Error::New(reasons::kXbstreamRead, Error::Code::kRead);
const Error ErrEndOfStream = Error::New(reasons::kEndOfStream, Error::Code::kEndOfStream);

void Chunk::Reset() {
  ChunkHeader::Reset();
  SetPayload({});
}

std::string_view Chunk::Read(std::size_t max) {
  // read_ never passes the payload's size, so substr gives an empty view at the end.
  std::string_view piece = payload_.substr(read_, max);
  read_ += piece.size();
  return piece;
}

}  // namespace tarnwick
