// Encodes xbstream chunks: the writing side of the chunk format, for the
// archive generator and the tests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace xbgen {

// Appends a payload chunk (type 'P' unless `type` says otherwise) whose
// checksum is the CRC-32 of `payload` (the generator's own, checksum.h).
void AppendPayloadChunk(std::string& out, std::string_view path,
                        std::uint64_t offset, std::string_view payload,
                        std::uint8_t flags = 0, std::uint8_t type = 'P');

// Appends a payload chunk with every field given as is, the checksum and
// the payload length included (which may disagree with `payload`).
void AppendRawPayloadChunk(std::string& out, std::string_view path,
                           std::uint64_t payLen, std::uint64_t offset,
                           std::uint32_t checksum, std::string_view payload,
                           std::uint8_t flags = 0, std::uint8_t type = 'P');

// Appends an end chunk.
void AppendEndChunk(std::string& out, std::string_view path,
                    std::uint8_t flags = 0);

}  // namespace xbgen
