/*
 * Computes each file's path, size and content key from its number and the options, with no state
 * of its own beyond two padding widths. It keeps a reference to the options, so they must outlive
 * the layout and stay unchanged, since the widths are fixed at construction.
 */
#include "xbgen/layout.h"

#include <algorithm>

#include "xbgen/random.h"

namespace xbgen {
namespace {

int digits(std::uint64_t n) {
  int d = 1;
  for (; n >= 10; n /= 10) ++d;
  return d;
}

void appendPadded(std::string& out, std::uint64_t n, int width) {
  std::string number = std::to_string(n);
  if (number.size() < static_cast<std::size_t>(width)) {
    out.append(static_cast<std::size_t>(width) - number.size(), '0');
  }
  out += number;
}

}  // namespace

// Widths follow the highest number, one below the count: 100000 files end at 99999 and still fit
// five digits.
Layout::Layout(const Options& options)
    : options_(options),
      fileDigits_(std::max(5, digits(options.files > 0 ? options.files - 1
                                                       : 0))),
      dirDigits_(std::max(3, digits(options.dirs > 0 ? options.dirs - 1
                                                     : 0))) {}

std::uint64_t Layout::MaxSize() const {
  if (options_.randomSizes) return options_.maxFile;
  if (options_.files == 0) return 0;
  return options_.size / options_.files +
         (options_.size % options_.files != 0 ? 1 : 0);
}

std::string Layout::Path(std::uint64_t i) const {
  std::string path;
  if (options_.dirs > 0) {
    // Blocks of consecutive files per directory keep the paths sorted.
    path += 'd';
    // Integer division makes the blocks: 5 files in 2 directories give 0, 0, 0, 1, 1.
    appendPadded(path, i * options_.dirs / options_.files, dirDigits_);
    path += '/';
  }
  path += 'f';
  appendPadded(path, i, fileDigits_);
  return path;
}

std::uint64_t Layout::Size(std::uint64_t i) const {
  if (options_.randomSizes) {
    // The range includes both ends, so equal bounds give a span of 1 and every file that exact
    // size.
    std::uint64_t span = options_.maxFile - options_.minFile + 1;
    return options_.minFile + StreamKey(options_.seed, kSizeStream, i) % span;
  }
  // The remainder of the even split goes one byte each to the first files.
  return options_.size / options_.files +
         (i < options_.size % options_.files ? 1 : 0);
}

std::uint64_t Layout::ContentKey(std::uint64_t i) const {
  return StreamKey(options_.seed, kContentStream, i);
}

}  // namespace xbgen
