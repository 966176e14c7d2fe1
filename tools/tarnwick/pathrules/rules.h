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

}  // namespace tarnwick::pathrules
