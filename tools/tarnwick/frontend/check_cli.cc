#include "tarnwick/frontend/check_cli.h"

#include <string_view>

#include "tarnwick/frontend/cli.h"
#include "tarnwick/messages/heads.h"

namespace tarnwick {
namespace {

// In ascending byte order of their names, the order of the usage text.
constexpr TableOption kOptions[] = {
    {"against", true, "Compare the restored tree in this directory with the archive"},
    {"file", true, "Input xb file, default is stdin"},
    {"json", false, "Write the report as one JSON document"},
    {"list", false, "List the files, one line each"},
    {"platform", true, "Judge a restore on linux, windows or all (default: this system)"},
    {"version", false, "Print the version"},
};

// Sets the systems judged from a value of -platform; the message of an
// option error for a value that names none.
std::string platformsOf(const std::string& value, CheckOptions& options) {
  if (value == "linux") {
    options.platforms = kJudgeLinux;
  } else if (value == "windows") {
    options.platforms = kJudgeWindows;
  } else if (value == "all") {
    options.platforms = kJudgeLinux | kJudgeWindows;
  } else {
    return heads::kInvalidValue + value + heads::kForFlag + std::string("platform") +
           heads::kPlatformValues;
  }
  return std::string();
}

}  // namespace

ParsedCheckLine ParseCheckLine(const std::vector<std::string>& args) {
  ParsedCheckLine parsed;
  CheckOptions& o = parsed.options;
  parsed.action = ParseTable(
      args, "tarnwick-check", kOptions,
      [&o](const TableOption& option, const std::string* text, bool on) {
        std::string_view name = option.name;
        if (name == "against") o.against = *text;
        if (name == "file") o.file = *text;
        if (name == "json") o.json = on;
        if (name == "list") o.list = on;
        if (name == "platform") {
          o.platform = *text;
          return platformsOf(*text, o);
        }
        return std::string();
      },
      parsed.error);
  return parsed;
}

std::string CheckUsage(const std::string& program) {
  return TableUsage(program, kOptions);
}

}  // namespace tarnwick
