// Runs the extraction of an in-memory archive and collects what it
// returned, what it printed on standard error and how far it read; and
// builds the chunks of such archives.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "memory_source.h"
#include "tarnwick/extract/extract.h"
#include "xbgen/encode.h"

namespace tarnwick::testing {

struct Extracted {
  Error err;
  std::string message;  // what went to standard error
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

// The extraction of whatever `source` hands out.
inline Extracted ExtractFrom(ByteSource& source, const std::string& dir) {
  XbReader reader = NewXbReader(source);
  ::testing::internal::CaptureStderr();
  Error err = UnStreamToDir(reader, dir);
  return {err, ::testing::internal::GetCapturedStderr(), reader.Pos()};
}

inline Extracted Extract(const std::string& archive, const std::string& dir) {
  MemorySource source(archive);
  return ExtractFrom(source, dir);
}

}  // namespace tarnwick::testing
