#include "tarnwick/frontend/check_cli.h"

#include "tarnwick/frontend/cli.h"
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

ParsedCheckLine ParseCheckLine(const std::vector<std::string>& args) {
  ParsedCheckLine parsed;
  bool version = false;
  CommandRequest::Action action = ParseOptions(
      args, "tarnwick-check",
      [](const std::string& name) {
        const KnownOption* option = findOption(name);
        if (option == nullptr) return OptionKind::kUnknown;
        return option->text != nullptr ? OptionKind::kText : OptionKind::kSwitch;
      },
      [&](const std::string& name, const std::string* value) {
        const KnownOption* option = findOption(name);
        if (option->text != nullptr) {
          parsed.options.*option->text = *value;
          return std::string();
        }
        bool on = true;
        if (value != nullptr && !parseSwitch(*value, on)) {
          return heads::kInvalidBoolean + *value + heads::kForFlag + name;
        }
        if (option->flag != nullptr) {
          parsed.options.*option->flag = on;
        } else {
          version = on;
        }
        return std::string();
      },
      parsed.error);
  parsed.action = action == CommandRequest::kRun && version
                      ? CommandRequest::kVersion
                      : action;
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
