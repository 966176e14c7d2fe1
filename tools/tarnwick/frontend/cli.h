// The command line: the options `file` and `dir`, their usage text and the
// parser's messages.
//
// Options take one or two leading dashes and a value after "=" or as the
// next argument; the last occurrence wins. An argument that is not an
// option ("-", "x", anything not beginning with a dash) ends the options,
// as does "--" (consumed); what follows is ignored. "-h" and "-help" ask
// for the usage text.
#pragma once

#include <string>
#include <vector>

namespace tarnwick {

struct Options {
  std::string file;       // the input archive; empty for standard input
  std::string dir = ".";  // the target directory
};

struct ParsedCommandLine {
  enum Action { kRun, kHelp, kError };
  Action action = kRun;
  Options options;
  std::string error;  // with kError: the message, without its line end
};

// Parses the arguments that follow the program's name.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args);

// The usage text, every line ended by a line feed.
std::string Usage(const std::string& program);

}  // namespace tarnwick
