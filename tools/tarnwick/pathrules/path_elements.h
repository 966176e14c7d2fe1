// The part of lexical path cleaning that the POSIX and the Windows rules
// share: the elements after any volume name. Used by the rule sets of
// pathrules only (path_posix.cc, path_windows.cc).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::pathelements {

// Whether one element of a path (the bytes between two separators) is its
// own cleaned form: present, and neither "." nor "..".
inline bool IsCleanElement(std::string_view elem) {
  return !elem.empty() && elem != "." && elem != "..";
}

// Whether the elements of `rest` (a path without its volume name) are
// their own cleaned form (IsCleanElement), with no separator at the end.
// Separators may be of any kind.
template <bool (*isSeparator)(char)>
bool HasCleanElements(std::string_view rest) {
  std::size_t n = rest.size();
  std::size_t i = n > 0 && isSeparator(rest[0]) ? 1 : 0;
  if (i == n) return true;
  for (;;) {
    std::size_t start = i;
    while (i < n && !isSeparator(rest[i])) ++i;
    if (!IsCleanElement(rest.substr(start, i - start))) return false;
    if (i == n) return true;
    ++i;
  }
}

// Whether `rest` (a path without its volume name) is its own cleaned form:
// its elements are (HasCleanElements) and every separator is written as
// `separator`.
template <bool (*isSeparator)(char)>
bool IsClean(std::string_view rest, char separator) {
  for (char c : rest) {
    if (c != separator && isSeparator(c)) return false;
  }
  return HasCleanElements<isSeparator>(rest);
}

// Appends `rest` (a path without its volume name) to `out` with each
// separator written as `separator`, when it is its own cleaned form:
// every element present and neither "." nor "..", and no separator at
// the end; else appends nothing and returns false. One pass that copies
// as it checks, for the common case of a path that is clean already.
template <bool (*isSeparator)(char)>
bool AppendIfClean(std::string& out, std::string_view rest, char separator) {
  std::size_t n = rest.size();
  if (n == 0) return true;
  std::size_t from = out.size();
  out.append(rest);
  char* path = out.data() + from;
  // The element at hand began at `start`; a rooted path's first separator
  // ends no element.
  std::size_t start = 0;
  if (isSeparator(path[0])) {
    path[0] = separator;
    start = 1;
  }
  auto elementIsClean = [path, &start](std::size_t end) {
    return IsCleanElement(std::string_view(path + start, end - start));
  };
  for (std::size_t i = start; i < n; ++i) {
    if (!isSeparator(path[i])) continue;
    if (!elementIsClean(i)) {
      out.resize(from);
      return false;
    }
    path[i] = separator;
    start = i + 1;
  }
  // The last element is present, or the path is the root alone.
  if ((start == 1 && n == 1) || elementIsClean(n)) return true;
  out.resize(from);
  return false;
}

// Appends to `out` the cleaned form of `rest` (a path without its volume
// name): a leading `separator` when `rest` is rooted, then the elements
// that remain once empty and "." elements are dropped and each ".."
// removes the element before it ("/.." is "/"; a leading ".." of a
// relative path stays), joined by `separator`. Appends nothing for a
// relative path with no elements left.
template <bool (*isSeparator)(char)>
void AppendClean(std::string& out, std::string_view rest, char separator) {
  if (AppendIfClean<isSeparator>(out, rest, separator)) return;
  // A leading "." element drops out with the separators after it, and so
  // does one separator at the end (an empty element): what remains is
  // often clean already, as a name joined to "." or a directory's part.
  while (rest.size() >= 2 && rest[0] == '.' && isSeparator(rest[1])) {
    rest.remove_prefix(2);
    while (!rest.empty() && isSeparator(rest[0])) rest.remove_prefix(1);
  }
  if (rest.size() > 1 && isSeparator(rest.back())) rest.remove_suffix(1);
  if (AppendIfClean<isSeparator>(out, rest, separator)) return;
  bool rooted = !rest.empty() && isSeparator(rest[0]);
  std::vector<std::string_view> kept;
  std::size_t fixed = 0;  // leading ".." elements that nothing can remove
  std::size_t i = 0;
  while (i < rest.size()) {
    std::size_t j = i;
    while (j < rest.size() && !isSeparator(rest[j])) ++j;
    std::string_view elem = rest.substr(i, j - i);
    i = j + 1;
    if (elem.empty() || elem == ".") continue;
    if (elem != "..") {
      kept.push_back(elem);
    } else if (kept.size() > fixed) {
      kept.pop_back();
    } else if (!rooted) {
      kept.push_back(elem);
      ++fixed;
    }
  }
  if (rooted) out.push_back(separator);
  for (std::size_t k = 0; k < kept.size(); ++k) {
    if (k > 0) out.push_back(separator);
    out.append(kept[k]);
  }
}

// The cleaned form of `name` joined below ".": what its leading
// separators and the "." add is dropped by cleaning, so it is the cleaned
// form of the rest of `name` as a relative path, or "." when nothing is
// left. Saves the joined copy for the target "." of every file.
template <bool (*isSeparator)(char)>
std::string CleanBelowDot(std::string_view name, char separator) {
  std::size_t i = 0;
  while (i < name.size() && isSeparator(name[i])) ++i;
  std::string out;
  AppendClean<isSeparator>(out, name.substr(i), separator);
  if (out.empty()) out = ".";
  return out;
}

// Whether a cleaned relative path climbs above its starting point.
template <bool (*isSeparator)(char)>
bool ClimbsOut(std::string_view cleaned) {
  return cleaned == ".." || (cleaned.size() > 2 && cleaned[0] == '.' &&
                             cleaned[1] == '.' && isSeparator(cleaned[2]));
}

}  // namespace tarnwick::pathelements
