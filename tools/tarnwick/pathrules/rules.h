// The lexical rules of path_posix.h and path_windows.h behind one flavour
// chosen at run time, for code that works out what a restore does on any
// system (the extractor's decisions, extract/restore.h).
#pragma once

#include <string>
#include <string_view>

#include "tarnwick/pathrules/flavour.h"
#include "tarnwick/pathrules/path_posix.h"
#include "tarnwick/pathrules/path_windows.h"

namespace tarnwick::pathrules {

inline std::string Clean(Flavour flavour, std::string_view path) {
  return flavour == Flavour::kWindows ? windowspath::Clean(path)
                                      : posixpath::Clean(path);
}

inline std::string Join(Flavour flavour, std::string_view dir,
                        std::string_view name) {
  return flavour == Flavour::kWindows ? windowspath::Join(dir, name)
                                      : posixpath::Join(dir, name);
}

inline std::string Dir(Flavour flavour, std::string_view path) {
  return flavour == Flavour::kWindows ? windowspath::Dir(path)
                                      : posixpath::Dir(path);
}

constexpr char Separator(Flavour flavour) {
  return flavour == Flavour::kWindows ? windowspath::kSeparator
                                      : posixpath::kSeparator;
}

// Clean(flavour, path) into `out`, whose room is used again: a caller
// that cleans every path of a stream allocates nothing as a rule.
inline void CleanInto(Flavour flavour, std::string_view path, std::string& out) {
  if (flavour == Flavour::kWindows) {
    windowspath::CleanInto(path, out);
  } else {
    posixpath::CleanInto(path, out);
  }
}

// For `rel`, a cleaned local path (no volume name, not rooted), what
// Dir(flavour, rel) is, as a view of `rel`: the part before its last
// separator, or "." when it has none.
inline std::string_view DirOfClean(Flavour flavour, std::string_view rel) {
  std::size_t last = rel.rfind(Separator(flavour));
  return last == std::string_view::npos ? std::string_view(".")
                                        : rel.substr(0, last);
}

}  // namespace tarnwick::pathrules
