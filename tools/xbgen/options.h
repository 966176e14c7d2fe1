// The generator's command line: GNU-style long options ("--files 10" or
// "--files=10"), -o and -h, and the usage text.
//
// Parsing never exits or prints: a bad command line comes back as an error
// whose text names the offending option, and the caller prints it with the
// usage text. Options may repeat; the last one counts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tarnwick/messages/error_value.h"

namespace xbgen {

struct Options {
  std::uint64_t files = 1;
  // Total bytes of all files, spread evenly over them, unless randomSizes.
  std::uint64_t size = std::uint64_t{1} << 20;
  // Each file's size drawn from [minFile, maxFile] instead.
  bool randomSizes = false;
  std::uint64_t minFile = 0;
  std::uint64_t maxFile = 0;
  std::uint64_t payload = std::uint64_t{64} << 10;  // bytes per chunk, at most
  std::uint64_t dirs = 0;                           // 0: all at the top level
  std::uint64_t interleave = 1;                     // files open at once
  bool shuffle = false;
  bool text = false;  // contents that read like text, not random bytes
  bool endChunks = true;
  std::uint64_t seed = 1;
  bool list = false;          // the file list instead of the archive
  std::string output = "-";   // "-" is standard output
  bool help = false;
};

// Fills `options` from the arguments after the program name. Returns an
// error for an unknown option, a missing or malformed value, a value out of
// range, or options that contradict each other.
tarnwick::Error ParseOptions(int argc, const char* const* argv,
                             Options& options);

std::string_view Usage();

}  // namespace xbgen
