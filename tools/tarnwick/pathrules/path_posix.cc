/*
 * Cleans, joins and judges paths as text alone, leaving the work on elements to templates that
 * take the separator test as a parameter.
 */
#include "tarnwick/pathrules/path_posix.h"

#include "tarnwick/messages/reasons.h"
#include "tarnwick/pathrules/path_elements.h"

namespace tarnwick::posixpath {

void CleanInto(std::string_view path, std::string& out) {
  out.clear();
  pathelements::AppendClean<IsSeparator>(out, path, kSeparator);
  if (out.empty()) out = ".";
}

std::string Clean(std::string_view path) {
  std::string out;
  out.reserve(path.size() + 1);
  CleanInto(path, out);
  return out;
}

bool IsClean(std::string_view path) {
  return !path.empty() && pathelements::IsClean<IsSeparator>(path, kSeparator);
}

std::string_view NonLocalReason(std::string_view path) {
  return NonLocalReason(path, Clean(path));
}

std::string_view NonLocalReason(std::string_view path, std::string_view cleaned) {
  if (!path.empty() && IsSeparator(path[0])) {
    return reasons::kAbsolutePath;
  }
  // Cleaning has moved any surplus ".." to the front: "a/../../b" is "../b" by now.
  if (pathelements::ClimbsOut<IsSeparator>(cleaned)) {
    return reasons::kOutside;
  }
  return {};
}

std::string Join(std::string_view dir, std::string_view name) {
  if (name.empty()) return dir.empty() ? std::string() : Clean(dir);
  if (dir.empty()) return Clean(name);
  if (dir == ".") {
    return pathelements::CleanBelowDot<IsSeparator>(name, kSeparator);
  }
  std::string joined;
  joined.reserve(dir.size() + 1 + name.size());
  joined.append(dir).push_back(kSeparator);
  joined.append(name);
  // A join that is clean as it stands needs no second string; "/" and "a" give "//a", which fails
  // here and is cleaned to "/a".
  if (pathelements::IsClean<IsSeparator>(joined, kSeparator)) return joined;
  return Clean(joined);
}

std::string Dir(std::string_view path) {
  std::size_t i = path.size();
  while (i > 0 && !IsSeparator(path[i - 1])) --i;
  // The separator stays in the part cleaned, so "/a" gives "/", while "a" leaves nothing and gives
  // ".".
  return Clean(path.substr(0, i));
}

}  // namespace tarnwick::posixpath
