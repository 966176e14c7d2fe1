// Runs the extraction of an in-memory archive and collects what it
// returned, the message it reported and how far it read; and builds the
// chunks of such archives.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tarnwick/extract/extract.h"
#include "tests/memory_source.h"
#include "tests/message_log.h"
#include "xbgen/encode.h"

namespace tarnwick::testing {

struct Extracted {
  Error err;
  std::string message;  // the message reported, or "" when there was none
  std::int64_t pos = 0;
};

// One payload chunk, or one end chunk, of `path`.
inline std::string PayloadChunk(const std::string& path, std::uint64_t offset,
                                const std::string& bytes) {
  std::string out;
  xbgen::AppendPayloadChunk(out, path, offset, bytes);
  return out;
}

inline std::string EndChunk(const std::string& path) {
  std::string out;
  xbgen::AppendEndChunk(out, path);
  return out;
}

// `archive` with an end chunk appended for every chunk path that has none,
// as a complete archive holds, in the order of their first chunks. It is
// read with the program's reader up to its first error.
inline std::string WithEndChunks(const std::string& archive) {
  MemorySource source(archive);
  XbReader reader = NewXbReader(source);
  std::vector<std::string> open;
  for (Chunk chunk; !reader.Next(chunk);) {
    auto at = std::find(open.begin(), open.end(), chunk.Path);
    if (chunk.Type == ChunkTypeEnd) {
      if (at != open.end()) open.erase(at);
    } else if (at == open.end()) {
      open.push_back(chunk.Path);
    }
  }
  std::string ended = archive;
  for (const std::string& path : open) xbgen::AppendEndChunk(ended, path);
  return ended;
}

// The extraction of whatever `source` hands out.
inline Extracted ExtractFrom(ByteSource& source, const std::string& dir) {
  XbReader reader = NewXbReader(source);
  MessageLog log;
  Error err = UnStreamToDir(reader, dir, log);
  // A failure reports one message, and a success none.
  EXPECT_EQ(log.messages.size(), err ? 1u : 0u) << ::testing::PrintToString(log.messages);
  std::string message;
  for (const std::string& text : log.messages) message += text;
  return {err, message, reader.Pos()};
}

inline Extracted Extract(const std::string& archive, const std::string& dir) {
  MemorySource source(archive);
  return ExtractFrom(source, dir);
}

}  // namespace tarnwick::testing
