#include "tarnwick/frontend/check_cli.h"

#include <string_view>

#include "tarnwick/frontend/cli.h"

namespace tarnwick {
namespace {

// In ascending byte order of their names, the order of the usage text.
constexpr TableOption kOptions[] = {
    {"against", true, "Compare the restored tree in this directory with the archive"},
    {"file", true, "Input xb file, default is stdin"},
    {"json", false, "Write the report as one JSON document"},
    {"list", false, "List the files, one line each"},
    {"version", false, "Print the version"},
};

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
        return std::string();
      },
      parsed.error);
  return parsed;
}

std::string CheckUsage(const std::string& program) {
  return TableUsage(program, kOptions);
}

}  // namespace tarnwick
