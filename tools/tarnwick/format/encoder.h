// Encoder: chunks laid out as the decoder reads them (types.h), for the
// packer, which writes an archive.
//
// A payload chunk is encoded where its payload already stands: the caller
// reads the file's bytes into memory PayloadChunkHead(path) bytes after
// the chunk's start, and EncodePayloadChunk writes the head before them,
// its checksum computed from them, so that no byte of a payload is copied.
// The flags are 0; the path is written as its bytes, unchecked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tarnwick {

// The bytes of a payload chunk before its payload.
std::size_t PayloadChunkHead(std::string_view path);

// The bytes of an end chunk.
std::size_t EndChunkSize(std::string_view path);

// REQUIRES: `chunk` holds PayloadChunkHead(path) bytes of room, followed
// by the `length` payload bytes. Writes the head of the payload chunk of
// `path` whose payload belongs at `offset`.
void EncodePayloadChunk(char* chunk, std::string_view path,
                        std::uint64_t offset, std::size_t length);

// REQUIRES: `chunk` holds EndChunkSize(path) bytes of room. Writes the end
// chunk of `path` there.
void EncodeEndChunk(char* chunk, std::string_view path);

}  // namespace tarnwick
