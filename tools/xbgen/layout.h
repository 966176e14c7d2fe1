// The files of a generated archive: how many, their paths, sizes and
// contents. Every property of file i is computed from the options alone, on
// demand, so that no list of files is kept however many there are.
//
// Paths are "f00000", "f00001", ... or, with directories, "d000/f00000";
// the numbers are zero-padded to one width, and files fill the directories
// in order, so that the paths sort as the files are numbered.
#pragma once

#include <cstdint>
#include <string>

#include "xbgen/options.h"

namespace xbgen {

class Layout {
 public:
  explicit Layout(const Options& options);

  std::uint64_t Count() const { return options_.files; }
  // The largest size any file may have.
  std::uint64_t MaxSize() const;

  // REQUIRES for all three: i < Count().
  std::string Path(std::uint64_t i) const;
  std::uint64_t Size(std::uint64_t i) const;
  // Names the file's contents for FillBytes.
  std::uint64_t ContentKey(std::uint64_t i) const;

 private:
  const Options& options_;
  int fileDigits_;
  int dirDigits_;
};

}  // namespace xbgen
