/*
 * Turns the packer's arguments into a ParsedPackLine and prints its usage text, both from one
 * option table. ParsePackLine gives ParseTable that table and a callback, which stores each value
 * by option name and returns an empty string unless the payload is refused. A new option that
 * carries a value therefore needs both a table row and a branch in the callback.
 */
#include "tarnwick/frontend/pack_cli.h"

#include <charconv>
#include <string_view>

#include "tarnwick/messages/heads.h"

namespace tarnwick {
namespace {

constexpr std::uint64_t kLargestPayload = std::uint64_t{1} << 30;

// In ascending byte order of their names, the order of the usage text.
constexpr TableOption kOptions[] = {
    {"dir", true, "The directory to pack (default \".\")"},
    {"file", true, "Output xb file, default is stdout"},
    {"payload", true,
     "The largest payload of a chunk, in bytes or with K, M or G (default \"1M\")"},
    {"q", false, "No progress display"},
    {"version", false, "Print the version"},
};

// A byte count of 1 to kLargestPayload, with an optional K, M or G.
bool parsePayload(const std::string& text, std::uint64_t& bytes) {
  std::uint64_t unit = 1;
  std::string_view digits = text;
  if (!digits.empty()) {
    switch (digits.back()) {
      case 'K': case 'k': unit = std::uint64_t{1} << 10; break;
      case 'M': case 'm': unit = std::uint64_t{1} << 20; break;
      case 'G': case 'g': unit = std::uint64_t{1} << 30; break;
      default: break;
    }
    // Just one letter is dropped, so "12KB" keeps its K and is refused below.
    if (unit != 1) digits.remove_suffix(1);
  }
  std::uint64_t value = 0;
  const char* end = digits.data() + digits.size();
  auto [stop, err] = std::from_chars(digits.data(), end, value);
  // Dividing the limit keeps the later product from overflowing: with G the quotient is 1, so "1G"
  // passes and "2G" fails.
  if (digits.empty() || err != std::errc() || stop != end ||
      value > kLargestPayload / unit || value == 0) {
    return false;
  }
  // Written only on success, so a refused text leaves the default payload in place.
  bytes = value * unit;
  return true;
}

}  // namespace

ParsedPackLine ParsePackLine(const std::vector<std::string>& args) {
  ParsedPackLine parsed;
  PackOptions& o = parsed.options;
  parsed.action = ParseTable(
      args, "tarnwick-pack", kOptions,
      [&o](const TableOption& option, const std::string* text, bool on) {
        // version matches no branch and leaves the options unchanged.
        std::string_view name = option.name;
        if (name == "dir") o.dir = *text;
        if (name == "file") o.file = *text;
        if (name == "q") o.quiet = on;
        if (name == "payload" && !parsePayload(*text, o.payload)) {
          return heads::kInvalidValue + *text + heads::kForFlag + option.name +
                 heads::kExpectedPayload;
        }
        return std::string();
      },
      parsed.error);
  return parsed;
}

std::string PackUsage(const std::string& program) {
  return TableUsage(program, kOptions);
}

}  // namespace tarnwick
