// PathModel: what one platform's unpacker makes of the chunk paths of a
// stream when it restores into an empty target, path by path as they are
// first seen: which it refuses, which are other spellings of a file named
// before (they share its open file), which reach a file named before
// under another name (refused there: letter case and undecodable bytes on
// Windows), and which make one name both a file and a directory (the
// mkdir or the open fails). The lexical rules are pathrules' own; the rest
// is what the platform's file system does with names.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tarnwick::check {

enum class Flavour { kPosix, kWindows };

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
  explicit PathModel(Flavour flavour) : flavour_(flavour) {}

  // The first sight of the chunk path `raw`: what is wrong with it, if
  // anything (at most one finding).
  std::vector<PathFinding> See(std::string_view raw);

 private:
  std::string refusal(std::string_view raw, const std::string& key) const;
  // The name under which the file system knows `key`: on Windows letter
  // case folded and undecodable bytes made U+FFFD, as the system compares
  // names; the key itself elsewhere.
  std::string identity(const std::string& key) const;
  char separator() const { return flavour_ == Flavour::kWindows ? '\\' : '/'; }

  Flavour flavour_;
  std::unordered_map<std::string, std::string> keys_;  // cleaned path -> raw
  std::unordered_map<std::string, std::string> files_;  // identity -> raw
  std::unordered_map<std::string, std::string> dirs_;   // identity -> raw of a file below
};

}  // namespace tarnwick::check
