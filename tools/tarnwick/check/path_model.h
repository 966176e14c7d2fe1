// PathModel: what one platform's unpacker makes of the chunk paths of a
// stream when it restores into an empty target, path by path as they are
// first seen: which it refuses, which are other spellings of a file named
// before (they share its open file), which reach a file named before
// under another name (refused there: letter case and undecodable bytes on
// Windows), and which make one name both a file and a directory (the
// mkdir or the open fails). The lexical rules are pathrules' own; the rest
// is what the platform's file system does with names.
//
// The model names chunk paths by their numbers in a NameTable of the
// stream's spellings that its owner keeps (and that outlives the model),
// so that it copies no path.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tarnwick/check/name_table.h"

namespace tarnwick::check {

enum class Flavour { kPosix, kWindows };

#ifdef _WIN32
inline constexpr Flavour kHostFlavour = Flavour::kWindows;
#else
inline constexpr Flavour kHostFlavour = Flavour::kPosix;
#endif

// The shortest lexically equivalent path by the rules of `flavour`
// (pathrules' Clean): the name under which the unpacker there keeps a file.
std::string CleanAs(Flavour flavour, std::string_view raw);

// One thing wrong with a path: `stops` tells whether the unpacker fails on
// it (false for another spelling of a known file, which it accepts).
struct PathFinding {
  bool sameFile = false;  // an alias (kSameFile), else a refusal or conflict
  bool conflict = false;  // a file-and-directory conflict
  bool stops = true;
  std::string text;
};

class PathModel {
 public:
  PathModel(Flavour flavour, const NameTable& spellings)
      : flavour_(flavour), spellings_(spellings) {}

  // The first sight of the chunk path `raw`, number `spelling` among the
  // spellings, whose `key` names CleanAs(flavour, raw): what is wrong with
  // it, if anything (at most one finding).
  std::vector<PathFinding> See(std::string_view raw, std::uint32_t spelling,
                               const NameTable::Key& key);

 private:
  std::string refusal(std::string_view raw, std::string_view key) const;
  // The name under which the file system knows `key`: on Windows letter
  // case folded and undecodable bytes made U+FFFD, as the system compares
  // names (built in id_); the key itself elsewhere.
  NameTable::Key identity(const NameTable::Key& key);
  // The spelling that a table's entry `number` holds as its value.
  std::string_view spellingOf(const NameTable& table, std::uint32_t number) const {
    return spellings_.Name(table.Value(number));
  }
  char separator() const { return flavour_ == Flavour::kWindows ? '\\' : '/'; }

  Flavour flavour_;
  const NameTable& spellings_;
  // Values are spelling numbers.
  NameTable keys_;   // cleaned path -> its first spelling
  NameTable files_;  // identity -> the spelling that made the file
  NameTable dirs_;   // identity -> the spelling of the first file below
  std::string id_;
  // The directory (an identity) of the last path that added a file: it
  // and every directory above it are in dirs_ and none is in files_, so a
  // path in it has nothing to add or find above itself.
  std::string lastParent_;
};

}  // namespace tarnwick::check
