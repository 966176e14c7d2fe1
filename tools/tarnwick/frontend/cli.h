// The command line: the options `file` and `dir`, their usage text and the
// parser's messages.
//
// Options take one or two leading dashes and a value after "=" or as the
// next argument; the last occurrence wins. "--", a lone "-" and an empty
// argument end the options, and nothing may follow them. Any other
// argument that is not an option ("x", "backup.xb", anything not beginning
// with a dash) is an error, as is anything after the forms that end the
// options: the program takes no file names, and an option after one
// would never be read. "-h" and "-help" ask for the usage text wherever
// the parser meets them before an error.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tarnwick {

struct Options {
  std::string file;       // the input archive; empty for standard input
  std::string dir = ".";  // the target directory
};

// What a command line asks for: a run, the usage text, the version (the
// checker's only), or nothing but the report of an error.
struct CommandRequest {
  enum Action { kRun, kHelp, kVersion, kError };
  Action action = kRun;
  std::string error;  // with kError: the message, without its line end
};

struct ParsedCommandLine : CommandRequest {
  Options options;
};

// Parses the arguments that follow the program's name.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args);

// The grammar of the options, shared with the checker's command line
// (check_cli.h): walks `args` and hands each option to `set` with its
// value, or with null for a switch given by its name alone. `kindOf` tells
// what a name is; `set` returns an error message, or "" when it took the
// value. `program` is the name that the message for an argument after the
// options gives. Returns kRun, kHelp (-h, -help) or kError with `error`
// set.
enum class OptionKind { kUnknown, kText, kSwitch };
CommandRequest::Action ParseOptions(
    const std::vector<std::string>& args, const std::string& program,
    const std::function<OptionKind(const std::string& name)>& kindOf,
    const std::function<std::string(const std::string& name,
                                     const std::string* value)>& set,
    std::string& error);

// The usage text, every line ended by a line feed.
std::string Usage(const std::string& program);

}  // namespace tarnwick
