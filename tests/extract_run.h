// Runs the extraction of an in-memory archive and collects what it
// returned, what it printed on standard error and how far it read.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "extract.h"
#include "memory_source.h"

namespace tarnwick::testing {

struct Outcome {
  Error err;
  std::string message;  // what went to standard error
  std::int64_t pos = 0;
};

inline Outcome Extract(const std::string& archive, const std::string& dir) {
  MemorySource source(archive);
  XbReader reader = NewXbReader(source);
  ::testing::internal::CaptureStderr();
  Error err = UnStreamToDir(reader, dir);
  return {err, ::testing::internal::GetCapturedStderr(), reader.Pos()};
}

}  // namespace tarnwick::testing
