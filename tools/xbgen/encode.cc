/*
 * Serializes chunks by appending to a string the caller owns, so successive calls lay them end to
 * end. All chunk kinds share one head writer, and the checksumming variant only adds length and
 * CRC before calling the raw one.
 */
#include "xbgen/encode.h"

#include "xbgen/checksum.h"

namespace xbgen {
namespace {

// Low byte first whatever the host's byte order: 0x0102 in 4 bytes gives 02 01 00 00.
void putFixed(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) {
    out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  }
}

void putHead(std::string& out, std::string_view path, std::uint8_t flags,
             std::uint8_t type) {
  out.append("XBSTCK01");
  out.push_back(static_cast<char>(flags));
  out.push_back(static_cast<char>(type));
  putFixed(out, path.size(), 4);
  out.append(path);
}

}  // namespace

void AppendRawPayloadChunk(std::string& out, std::string_view path,
                           std::uint64_t payLen, std::uint64_t offset,
                           std::uint32_t checksum, std::string_view payload,
                           std::uint8_t flags, std::uint8_t type) {
  putHead(out, path, flags, type);
  // Length and checksum go out unverified, so a caller can write the header alone and send the
  // payload separately.
  putFixed(out, payLen, 8);
  putFixed(out, offset, 8);
  putFixed(out, checksum, 4);
  out.append(payload);
}

void AppendPayloadChunk(std::string& out, std::string_view path,
                        std::uint64_t offset, std::string_view payload,
                        std::uint8_t flags, std::uint8_t type) {
  AppendRawPayloadChunk(out, path, payload.size(), offset, Crc32(payload),
                        payload, flags, type);
}

void AppendEndChunk(std::string& out, std::string_view path,
                    std::uint8_t flags) {
  putHead(out, path, flags, 'E');
}

}  // namespace xbgen
