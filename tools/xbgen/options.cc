/*
 * Turns command-line arguments into the generator's options, or into the first error met. Each
 * argument is reduced to a long option name and an optional value, checked against a table that
 * says whether it takes one, then parsed and range-checked into its field. Size choices are also
 * noted on the side, because whether they conflict is known only after the last argument. Defaults
 * are whatever the caller's options already hold, and after an error these may be partly changed.
 */
#include "xbgen/options.h"

#include <optional>
#include <string>

namespace xbgen {
namespace {

using tarnwick::Error;

constexpr std::string_view kUsage =
    "Usage: xbgen [options]\n"
    "Writes a synthetic xbstream archive of pseudo-random files. The same\n"
    "options and seed always give the same bytes; a file's contents depend\n"
    "only on the seed and its number, not on how it is cut into chunks.\n"
    "\n"
    "  --files N          number of files (default 1)\n"
    "  --size BYTES       total size, spread evenly over the files\n"
    "                     (default 1M)\n"
    "  --min-file BYTES   smallest file size (default 0); with --max-file,\n"
    "                     each file gets a random size in the range\n"
    "  --max-file BYTES   largest file size (default: --min-file)\n"
    "  --payload BYTES    largest payload of a chunk, 1 to 1G (default 64K)\n"
    "  --dirs N           spread the files in order over the directories\n"
    "                     d000, d001, ... (default 0: all at the top level)\n"
    "  --interleave K     keep K files open, their chunks in turn (default 1)\n"
    "  --shuffle          payload chunks of each file in random order, and\n"
    "                     each next chunk from a random open file\n"
    "  --no-end           leave out the end chunks\n"
    "  --text             file contents that read like text, which a\n"
    "                     compressor shrinks (default: random bytes)\n"
    "  --seed S           seed of every random choice (default 1)\n"
    "  --list             instead of the archive, write each file's path and\n"
    "                     size, separated by a space, one file per line\n"
    "  -o, --output FILE  write to FILE (default \"-\": standard output)\n"
    "  -h, --help         print this text and exit\n"
    "\n"
    "BYTES takes the suffixes K, M and G (KiB, MiB, GiB). --size cannot be\n"
    "combined with --min-file and --max-file. A payload at least as large as\n"
    "the largest file gives one payload chunk per file.\n";

// With sizes capped at 2^60, the layout's maxFile - minFile + 1 cannot wrap to 0, which it would
// then divide by.
constexpr std::uint64_t kMaxBytes = std::uint64_t{1} << 60;
constexpr std::uint64_t kMaxPayload = std::uint64_t{1} << 30;
// Together with kMaxOpen this keeps the layout's product of file number and directory count below
// 10^15, well inside 64 bits.
constexpr std::uint64_t kMaxFiles = 1'000'000'000;
constexpr std::uint64_t kMaxOpen = 1'000'000;  // --dirs, --interleave

// Decimal digits, no sign; false on anything else or on overflow.
bool parseDecimal(std::string_view text, std::uint64_t& value) {
  // Also what rejects a lone suffix such as "K", and an empty value as in "--files=".
  if (text.empty()) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, since a wrapped value could look valid. For 18446744073709551615
    // the last digit 5 meets 1844674407370955161, exactly the limit, and passes; a final 6 lowers
    // the limit by one and fails.
    if (value > (UINT64_MAX - digit) / 10) return false;
    value = value * 10 + digit;
  }
  return true;
}

Error badValue(std::string_view name, std::string_view text,
               std::string_view expected) {
  return Error::New("invalid value '" + std::string(text) + "' for --" +
                    std::string(name) + ": expected " + std::string(expected));
}

// Both bounds are inclusive. The value is written even when it is then rejected, so it must not be
// used after an error.
Error parseCount(std::string_view name, std::string_view text,
                 std::uint64_t low, std::uint64_t high, std::uint64_t& value) {
  if (!parseDecimal(text, value) || value < low || value > high) {
    return badValue(name, text,
                    "a whole number from " + std::to_string(low) + " to " +
                        std::to_string(high));
  }
  return Error();
}

Error parseBytes(std::string_view name, std::string_view text,
                 std::uint64_t low, std::uint64_t high, std::uint64_t& value) {
  std::uint64_t unit = 1;
  std::string_view digits = text;
  if (!text.empty()) {
    switch (text.back()) {
      case 'K': case 'k': unit = std::uint64_t{1} << 10; break;
      case 'M': case 'm': unit = std::uint64_t{1} << 20; break;
      case 'G': case 'g': unit = std::uint64_t{1} << 30; break;
      default: break;
    }
    // unit is still 1 when no suffix matched, so an unknown letter stays in the text and the digit
    // parser rejects it.
    if (unit != 1) digits.remove_suffix(1);
  }
  // Dividing the limit first keeps value * unit from overflowing: for K and a high of 2^30, at
  // most 1048576 gets as far as the product.
  if (!parseDecimal(digits, value) || value > high / unit ||
      value * unit < low) {
    return badValue(name, text,
                    "a byte count from " + std::to_string(low) + " to " +
                        std::to_string(high) + ", with an optional K, M or G");
  }
  value *= unit;
  return Error();
}

enum class Kind { kFlag, kValue };

struct KnownOption {
  std::string_view name;
  Kind kind;
};

// A name added here needs a branch in apply too: apply ends in success for a name it does not
// handle, so the option would be accepted and ignored.
constexpr KnownOption kOptions[] = {
    {"files", Kind::kValue},      {"size", Kind::kValue},
    {"min-file", Kind::kValue},   {"max-file", Kind::kValue},
    {"payload", Kind::kValue},    {"dirs", Kind::kValue},
    {"interleave", Kind::kValue}, {"seed", Kind::kValue},
    {"output", Kind::kValue},     {"shuffle", Kind::kFlag},
    {"no-end", Kind::kFlag},      {"list", Kind::kFlag},
    {"text", Kind::kFlag},        {"help", Kind::kFlag},
};

const KnownOption* findOption(std::string_view name) {
  for (const KnownOption& option : kOptions) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

// What the command line said about file sizes, settled once all options
// are read.
struct SizeChoice {
  bool size = false;
  // Empty means not given, which differs from an explicit 0; settleSizes relies on the difference.
  std::optional<std::uint64_t> minFile;
  std::optional<std::uint64_t> maxFile;
};

// Expects a name from kOptions, with the presence of its value already checked. A repeated option
// overwrites the earlier one, so the last wins.
Error apply(std::string_view name, std::string_view value, Options& o,
            SizeChoice& sizes) {
  if (name == "files") return parseCount(name, value, 0, kMaxFiles, o.files);
  if (name == "size") {
    sizes.size = true;
    return parseBytes(name, value, 0, kMaxBytes, o.size);
  }
  if (name == "min-file" || name == "max-file") {
    std::uint64_t bytes = 0;
    if (Error err = parseBytes(name, value, 0, kMaxBytes, bytes)) return err;
    (name == "min-file" ? sizes.minFile : sizes.maxFile) = bytes;
    return Error();
  }
  if (name == "payload") {
    return parseBytes(name, value, 1, kMaxPayload, o.payload);
  }
  if (name == "dirs") return parseCount(name, value, 0, kMaxOpen, o.dirs);
  if (name == "interleave") {
    return parseCount(name, value, 1, kMaxOpen, o.interleave);
  }
  if (name == "seed") {
    return parseCount(name, value, 0, UINT64_MAX, o.seed);
  }
  if (name == "output") {
    if (value.empty()) return Error::New("empty file name for --output");
    o.output = value;
    return Error();
  }
  if (name == "shuffle") o.shuffle = true;
  if (name == "no-end") o.endChunks = false;
  if (name == "text") o.text = true;
  if (name == "list") o.list = true;
  if (name == "help") o.help = true;
  return Error();
}

// Must run after the last option, so that a --size on either side of --min-file or --max-file is
// caught.
Error settleSizes(const SizeChoice& sizes, Options& o) {
  if (!sizes.minFile && !sizes.maxFile) return Error();
  if (sizes.size) {
    return Error::New("--size cannot be combined with --min-file/--max-file");
  }
  o.randomSizes = true;
  o.minFile = sizes.minFile.value_or(0);
  // A lone --min-file 4K gives 4096 to 4096, so every file has that size; a lone --max-file gives
  // 0 up to it.
  o.maxFile = sizes.maxFile.value_or(o.minFile);
  if (o.minFile > o.maxFile) {
    return Error::New("--min-file " + std::to_string(o.minFile) +
                      " is larger than --max-file " +
                      std::to_string(o.maxFile));
  }
  return Error();
}

}  // namespace

// argv must start at the first real argument: a program name at index 0 would be reported as
// unexpected.
Error ParseOptions(int argc, const char* const* argv, Options& options) {
  SizeChoice sizes;
  for (int i = 0; i < argc; ++i) {
    std::string_view arg = argv[i];
    std::string_view name;
    std::optional<std::string_view> value;
    if (arg.starts_with("--") && arg.size() > 2) {
      name = arg.substr(2);
      // Only the first '=' splits, so --output=a=b names the file a=b, and "--seed=" has an empty
      // value, not a missing one.
      if (std::size_t eq = name.find('='); eq != std::string_view::npos) {
        value = name.substr(eq + 1);
        name = name.substr(0, eq);
      }
    } else if (arg == "-h") {
      name = "help";
    } else if (arg.starts_with("-o")) {
      name = "output";
      if (arg.size() > 2) value = arg.substr(2);
    } else if (arg.size() > 1 && arg[0] == '-') {
      return Error::New("unknown option '" + std::string(arg) + "'");
    } else {
      return Error::New("unexpected argument '" + std::string(arg) + "'");
    }

    const KnownOption* option = findOption(name);
    if (option == nullptr) {
      return Error::New("unknown option '" + std::string(arg) + "'");
    }
    // Tests presence, not content, so "--list=" is refused as well.
    if (option->kind == Kind::kFlag && value) {
      return Error::New("option --" + std::string(name) + " takes no value");
    }
    if (option->kind == Kind::kValue && !value) {
      if (i + 1 == argc) {
        return Error::New("option " + std::string(arg) + " needs a value");
      }
      // The next argument is taken whatever it looks like, which lets "-o -" name standard output.
      value = argv[++i];
    }
    if (Error err = apply(name, value.value_or(""), options, sizes)) {
      return err;
    }
  }
  return settleSizes(sizes, options);
}

std::string_view Usage() { return kUsage; }

}  // namespace xbgen
