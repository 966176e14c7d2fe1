#include "tarnwick/frontend/check_cli.h"

#include "tarnwick/messages/heads.h"

namespace tarnwick {
namespace {

struct KnownOption {
  const char* name;
  std::string CheckOptions::*text;  // a text option, or
  bool CheckOptions::*flag;         // a switch
  const char* usage;
};

// In ascending byte order of their names, the order of the usage text.
constexpr KnownOption kOptions[] = {
    {"against", &CheckOptions::against, nullptr,
     "Compare the restored tree in this directory with the archive"},
    {"file", &CheckOptions::file, nullptr, "Input xb file, default is stdin"},
    {"json", nullptr, &CheckOptions::json,
     "Write the report as one JSON document"},
    {"list", nullptr, &CheckOptions::list,
     "List the files, one line each"},
    {"version", nullptr, nullptr, "Print the version"},
};

const KnownOption* findOption(const std::string& name) {
  for (const KnownOption& option : kOptions) {
    if (name == option.name) return &option;
  }
  return nullptr;
}

bool parseSwitch(const std::string& value, bool& out) {
  for (const char* yes : {"1", "t", "T", "true", "TRUE", "True"}) {
    if (value == yes) return out = true;
  }
  for (const char* no : {"0", "f", "F", "false", "FALSE", "False"}) {
    if (value == no) return !(out = false);
  }
  return false;
}

ParsedCheckLine failure(std::string message) {
  ParsedCheckLine parsed;
  parsed.action = ParsedCheckLine::kError;
  parsed.error = std::move(message);
  return parsed;
}

}  // namespace

ParsedCheckLine ParseCheckLine(const std::vector<std::string>& args) {
  ParsedCheckLine parsed;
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
        parsed.action = ParsedCheckLine::kHelp;
        return parsed;
      }
      return failure(heads::kFlagNotDefined + name);
    }
    if (option->text == nullptr) {
      bool on = true;
      if (eq != std::string::npos && !parseSwitch(body.substr(eq + 1), on)) {
        return failure(heads::kInvalidBoolean + body.substr(eq + 1) +
                       heads::kForFlag + name);
      }
      if (option->flag == nullptr) {
        if (on) parsed.action = ParsedCheckLine::kVersion;
      } else {
        parsed.options.*option->flag = on;
      }
    } else if (eq != std::string::npos) {
      parsed.options.*option->text = body.substr(eq + 1);
    } else if (i + 1 < args.size()) {
      parsed.options.*option->text = args[++i];
    } else {
      return failure(heads::kFlagNeedsArgument + name);
    }
  }
  return parsed;
}

std::string CheckUsage(const std::string& program) {
  std::string text = "Usage of " + program + ":\n";
  for (const KnownOption& option : kOptions) {
    text.append("  -").append(option.name);
    if (option.text != nullptr) text.append(" string");
    text.append("\n    \t").append(option.usage).append("\n");
  }
  return text;
}

}  // namespace tarnwick
