/*
 * Turns argument lists into a requested action plus option values, and prints the matching usage
 * texts. ParseOptions holds the grammar and knows no option itself: for each argument it asks
 * kindOf what the name is, finds the value, then hands both to set. ParseTable and
 * ParseCommandLine supply those two callbacks, the first from a caller's table, the second from
 * kOptions. The walk stops at the first error or help request, and values set before that stay
 * set.
 */
#include "tarnwick/frontend/cli.h"

#include <cstdio>

#include "tarnwick/messages/heads.h"

namespace tarnwick {
namespace {

// The member pointer ties a name to the field it fills, so one table drives both the parsing and
// the usage text.
struct KnownOption {
  const char* name;
  std::string Options::*value;
  const char* usage;
  const char* defaultValue;
};

// In ascending byte order of their names, the order of the usage text.
constexpr KnownOption kOptions[] = {
    {"dir", &Options::dir, "Input target dir path, default is current dir . ",
     "."},
    {"file", &Options::file, "Input xb file, default is stdin", ""},
};

const KnownOption* findOption(const std::string& name) {
  for (const KnownOption& option : kOptions) {
    if (name == option.name) return &option;
  }
  return nullptr;
}

// Double-quoted, with backslash escapes for quotes, backslashes and
// unprintable bytes.
std::string quote(const std::string& text) {
  std::string out = "\"";
  // Unsigned, so that bytes from 0x80 up fail the c < 0x20 test and pass through unchanged, which
  // keeps UTF-8 text readable.
  for (unsigned char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          // Room for a backslash, x, two hex digits and the terminator: byte 0x1b becomes \x1b.
          char escaped[5];
          std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
          out += escaped;
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  return out + "\"";
}

// Names an argument after the options: the program reads no file name and
// no option that follows one.
std::string strayArgument(const std::string& arg, const std::string& program) {
  return heads::kUnexpectedArgument + quote(arg) + heads::kUnexpectedArgumentOf +
         program + heads::kTakesNoFileNames;
}

// Leaves `out` untouched when the value is none of the accepted words.
bool parseSwitch(const std::string& value, bool& out) {
  for (const char* yes : {"1", "t", "T", "true", "TRUE", "True"}) {
    if (value == yes) {
      out = true;
      return true;
    }
  }
  for (const char* no : {"0", "f", "F", "false", "FALSE", "False"}) {
    if (value == no) {
      out = false;
      return true;
    }
  }
  return false;
}

}  // namespace

CommandRequest::Action ParseOptions(
    const std::vector<std::string>& args, const std::string& program,
    const std::function<OptionKind(const std::string& name)>& kindOf,
    const std::function<std::string(const std::string& name,
                                     const std::string* value)>& set,
    std::string& error) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // "--", a lone "-" and an empty argument end the options; any other
    // argument that is not an option is a word the program would not read.
    if (arg.empty() || arg == "-" || arg == "--") {
      // An ending form is accepted only as the last argument; otherwise the message names the
      // argument after it, not the form itself.
      if (i + 1 == args.size()) break;
      error = strayArgument(args[i + 1], program);
      return ParsedCommandLine::kError;
    }
    // The length test also makes arg[1] below a real character.
    if (arg.size() < 2 || arg[0] != '-') {
      error = strayArgument(arg, program);
      return ParsedCommandLine::kError;
    }
    std::size_t dashes = arg[1] == '-' ? 2 : 1;
    std::string body = arg.substr(dashes);
    // Rejects a third dash or a missing name: "---x" leaves "-x" here, and "-=x" leaves "=x".
    if (body.empty() || body[0] == '-' || body[0] == '=') {
      error = heads::kBadFlagSyntax + arg;
      return ParsedCommandLine::kError;
    }
    std::size_t eq = body.find('=');
    // Only the first "=" splits: "-file=a=b" gives the name file and the value a=b. Without one,
    // eq is npos and the whole body is the name.
    std::string name = body.substr(0, eq);
    OptionKind kind = kindOf(name);
    if (kind == OptionKind::kUnknown) {
      // Tested only for names kindOf does not know, so an option defined as "h" or "help" would
      // take precedence.
      if (name == "help" || name == "h") return ParsedCommandLine::kHelp;
      error = heads::kFlagNotDefined + name;
      return ParsedCommandLine::kError;
    }
    std::string value;
    // Null means that no value was given, which differs from an empty one: "-json" turns a switch
    // on, while "-json=" passes "" and fails as a boolean.
    const std::string* given = nullptr;
    if (eq != std::string::npos) {
      value = body.substr(eq + 1);
      given = &value;
    } else if (kind == OptionKind::kText) {
      if (i + 1 == args.size()) {
        error = heads::kFlagNeedsArgument + name;
        return ParsedCommandLine::kError;
      }
      // Takes the next argument whatever it looks like, so "-file -dir" sets file to "-dir"; the
      // increment keeps the loop from reading it again as an option.
      given = &args[++i];
    }
    error = set(name, given);
    if (!error.empty()) return ParsedCommandLine::kError;
  }
  return ParsedCommandLine::kRun;
}

CommandRequest::Action ParseTable(
    const std::vector<std::string>& args, const std::string& program,
    std::span<const TableOption> table,
    const std::function<std::string(const TableOption& option,
                                    const std::string* text, bool on)>& set,
    std::string& error) {
  auto find = [table](const std::string& name) -> const TableOption* {
    for (const TableOption& option : table) {
      if (name == option.name) return &option;
    }
    return nullptr;
  };
  bool version = false;
  CommandRequest::Action action = ParseOptions(
      args, program,
      [&](const std::string& name) {
        const TableOption* option = find(name);
        if (option == nullptr) return OptionKind::kUnknown;
        return option->text ? OptionKind::kText : OptionKind::kSwitch;
      },
      [&](const std::string& name, const std::string* value) {
        // Never null: ParseOptions calls this only for a name that the callback above has found in
        // the same table.
        const TableOption& option = *find(name);
        if (option.text) return set(option, value, true);
        bool on = true;
        if (value != nullptr && !parseSwitch(*value, on)) {
          return heads::kInvalidBoolean + *value + heads::kForFlag + name;
        }
        if (name == "version") {
          // Remembered instead of ending the walk, so later arguments are still checked and a
          // later "-version=false" takes it back.
          version = on;
          return std::string();
        }
        return set(option, nullptr, on);
      },
      error);
  // Help and errors outrank the version, which replaces only a plain run.
  return action == CommandRequest::kRun && version ? CommandRequest::kVersion
                                                   : action;
}

std::string TableUsage(const std::string& program,
                       std::span<const TableOption> table) {
  std::string text = "Usage of " + program + ":\n";
  for (const TableOption& option : table) {
    text.append("  -").append(option.name);
    if (option.text) text.append(" string");
    text.append("\n    \t").append(option.usage).append("\n");
  }
  return text;
}

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args) {
  ParsedCommandLine parsed;
  parsed.action = ParseOptions(
      args, "tarnwick",
      [](const std::string& name) {
        return findOption(name) != nullptr ? OptionKind::kText
                                           : OptionKind::kUnknown;
      },
      [&parsed](const std::string& name, const std::string* value) {
        // `value` is never null here, since known names are all kText and ParseOptions reports a
        // text option without a value itself.
        parsed.options.*findOption(name)->value = *value;
        return std::string();
      },
      parsed.error);
  return parsed;
}

std::string Usage(const std::string& program) {
  std::string text = "Usage of " + program + ":\n";
  for (const KnownOption& option : kOptions) {
    text.append("  -").append(option.name).append(" string\n    \t");
    text.append(option.usage);
    // An empty default prints no note; dir gets (default ".").
    if (*option.defaultValue != '\0') {
      text.append(" (default ").append(quote(option.defaultValue)).append(")");
    }
    text.append("\n");
  }
  return text;
}

}  // namespace tarnwick
