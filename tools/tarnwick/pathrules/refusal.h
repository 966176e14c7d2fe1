// The refusal of a chunk path: the one rule, for every system, of which
// chunk paths a restore takes. Both programs ask it: the unpacker before
// it makes anything for a path, the check for each system it judges.
//
// Refused, in this order:
// - a path that is not local to the target (NonLocalReason of the
//   flavour: absolute, a volume name, climbing out through ".."; on
//   Windows also an element with a colon, a device name, a trailing dot
//   or blank, or a character that Windows does not allow in names);
// - a path with a zero byte, at which the system would cut it short:
//   "invalid argument", said of the directory that holds the byte, or of
//   the file;
// - a path that names the target itself ("", ".", "a/.."): "is a
//   directory", said of the file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "tarnwick/pathrules/flavour.h"

namespace tarnwick::pathrules {

struct Refusal {
  enum class Stage {
    kNone,       // not refused
    kPath,       // the path itself: `reason` alone
    kDirectory,  // "mkdir <the directory>: <reason>"
    kFile,       // "open <the file>: <reason>"
  };
  Stage stage = Stage::kNone;
  std::string_view reason;
  // kDirectory: the length of the directory of `cleaned` that is refused,
  // the first that holds a zero byte.
  std::size_t directory = 0;

  explicit operator bool() const { return stage != Stage::kNone; }
};

// `chunkPath` as the stream spells it, `cleaned` its Clean in `flavour`.
Refusal RefusePath(Flavour flavour, std::string_view chunkPath,
                   std::string_view cleaned);

// The directory of the last path taken (not refused), as the stream spelt
// it and as it cleaned, so that the next path of the same directory is
// cleaned and judged by its last element alone, as files of one directory
// mostly come one after another. For a path spelt as that directory, a
// separator and an ordinary name (present, neither "." nor "..", with no
// separator), Clean is the cleaned directory, the flavour's separator and
// the name, and RefusePath can refuse only the name: the directory's
// elements, its root and its volume passed when it was taken.
class TakenDirectory {
 public:
  // `chunkPath`, whose Clean is `cleaned`, is taken: its directory is
  // kept when its last element is an ordinary name, else none is.
  void Take(Flavour flavour, std::string_view chunkPath, std::string_view cleaned);
  // When `chunkPath` is in the directory kept, spelt as it was: its Clean
  // in `cleaned` and RefusePath of it in `refusal`, and true; else false,
  // and nothing is set.
  bool Judge(Flavour flavour, std::string_view chunkPath, std::string& cleaned,
             Refusal& refusal) const;

 private:
  std::string spelt_;  // the directory as spelt, with the separator after it
  std::string clean_;  // the directory cleaned, with the separator after it
  bool cleanAsSpelt_ = false;
};

}  // namespace tarnwick::pathrules
