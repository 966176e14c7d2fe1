// The packer's command line: -dir, -file, -payload (text values), -q
// (a switch), -version, and -h or -help for the usage text.
//
// The same style as the other programs' options (cli.h, check_cli.h): one
// or two leading dashes, a value after "=" or as the next argument, the
// last occurrence wins, and the first argument that is not an option ends
// the options. -payload takes a byte count from 1 to 1G, in bytes or with
// the suffix K, M or G (KiB, MiB, GiB; either letter case).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tarnwick/frontend/cli.h"

namespace tarnwick {

struct PackOptions {
  std::string dir = ".";  // the tree to pack
  std::string file;       // the archive; empty for standard output
  std::uint64_t payload = std::uint64_t{1} << 20;  // the largest payload
  bool quiet = false;     // no progress display
};

struct ParsedPackLine : CommandRequest {
  PackOptions options;
};

ParsedPackLine ParsePackLine(const std::vector<std::string>& args);

// The usage text, every line ended by a line feed.
std::string PackUsage(const std::string& program);

}  // namespace tarnwick
