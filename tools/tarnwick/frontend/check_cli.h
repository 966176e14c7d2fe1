// The checker's command line: -file, -against, -platform (text values),
// -list, -json (switches), -version, and -h or -help for the usage text.
// -platform names the systems whose restore is judged: linux, windows or
// all; by default the one the checker runs on.
//
// The same style as the unpacker's options (cli.h): one or two leading
// dashes, a value after "=" or as the next argument, the last occurrence
// wins, and an argument after the options is an error (cli.h). A
// switch is set by its name alone, or given "=true" or "=false" (also 1, 0,
// t, f, TRUE, FALSE, True, False).
#pragma once

#include <string>
#include <vector>

#include "tarnwick/frontend/cli.h"

namespace tarnwick {

inline constexpr unsigned kJudgeLinux = 1;
inline constexpr unsigned kJudgeWindows = 2;
#ifdef _WIN32
inline constexpr unsigned kJudgeHere = kJudgeWindows;
#else
inline constexpr unsigned kJudgeHere = kJudgeLinux;
#endif

struct CheckOptions {
  std::string file;     // the archive; empty for standard input
  std::string against;  // a restored tree to compare; empty for none
  std::string platform;  // as given; empty when not
  // The systems judged: kJudgeLinux, kJudgeWindows or both.
  unsigned platforms = kJudgeHere;
  bool list = false;
  bool json = false;
};

struct ParsedCheckLine : CommandRequest {
  CheckOptions options;
};

ParsedCheckLine ParseCheckLine(const std::vector<std::string>& args);

// The usage text, every line ended by a line feed.
std::string CheckUsage(const std::string& program);

}  // namespace tarnwick
