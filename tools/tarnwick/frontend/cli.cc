#include "tarnwick/frontend/cli.h"

#include <cstdio>

#include "tarnwick/messages/heads.h"

namespace tarnwick {
namespace {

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

ParsedCommandLine failure(std::string message) {
  ParsedCommandLine parsed;
  parsed.action = ParsedCommandLine::kError;
  parsed.error = std::move(message);
  return parsed;
}

}  // namespace

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args) {
  ParsedCommandLine parsed;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.size() < 2 || arg[0] != '-') break;
    if (arg == "--") break;
    std::size_t dashes = arg[1] == '-' ? 2 : 1;
    std::string body = arg.substr(dashes);
    if (body.empty() || body[0] == '-' || body[0] == '=') {
      return failure(heads::kBadFlagSyntax + arg);
    }
    std::size_t eq = body.find('=');
    std::string name = body.substr(0, eq);
    const KnownOption* option = findOption(name);
    if (option == nullptr) {
      if (name == "help" || name == "h") {
        parsed.action = ParsedCommandLine::kHelp;
        return parsed;
      }
      return failure(heads::kFlagNotDefined + name);
    }
    if (eq != std::string::npos) {
      parsed.options.*option->value = body.substr(eq + 1);
    } else if (i + 1 < args.size()) {
      parsed.options.*option->value = args[++i];
    } else {
      return failure(heads::kFlagNeedsArgument + name);
    }
  }
  return parsed;
}

std::string Usage(const std::string& program) {
  std::string text = "Usage of " + program + ":\n";
  for (const KnownOption& option : kOptions) {
    text.append("  -").append(option.name).append(" string\n    \t");
    text.append(option.usage);
    if (*option.defaultValue != '\0') {
      text.append(" (default ").append(quote(option.defaultValue)).append(")");
    }
    text.append("\n");
  }
  return text;
}

}  // namespace tarnwick
