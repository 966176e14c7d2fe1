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
#include <span>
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

// An option of a command line made from a table (the checker's and the
// packer's): its name, whether it takes a text value (otherwise it is a
// switch), and its line of the usage text.
struct TableOption {
  const char* name;
  bool text;
  const char* usage;
};

// ParseOptions over `table`. A switch is set by its name alone, or given
// "=true" or "=false" (also 1, 0, t, f, TRUE, FALSE, True, False); any
// other value is an error. `set` gets each option with its text (a text
// option) or whether it is on (a switch), and returns an error message or
// "". An option named "version" is the table's own: once the command line
// is read, a run with it on is kVersion.
CommandRequest::Action ParseTable(
    const std::vector<std::string>& args, const std::string& program,
    std::span<const TableOption> table,
    const std::function<std::string(const TableOption& option,
                                    const std::string* text, bool on)>& set,
    std::string& error);

// The usage text of `table`: "Usage of <program>:", then two lines an
// option, "  -<name>" (with " string" for a text option) and a tab with
// its usage line.
std::string TableUsage(const std::string& program,
                       std::span<const TableOption> table);

// The usage text, every line ended by a line feed.
std::string Usage(const std::string& program);

}  // namespace tarnwick
