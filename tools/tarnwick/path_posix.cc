/*
 * Cleans, joins and splits paths by their text alone. Join and Dir only glue or cut strings and
 * leave it to Clean to resolve "." and "..".
 */
#include "path_posix.h"

#include <vector>

namespace tarnwick::posixpath {

std::string Clean(std::string_view path) {
  bool rooted = !path.empty() && IsSeparator(path[0]);
  std::vector<std::string_view> kept;
  std::size_t fixed = 0;  // leading ".." elements that nothing can remove
  std::size_t i = 0;
  while (i < path.size()) {
    std::size_t j = i;
    while (j < path.size() && !IsSeparator(path[j])) ++j;
    std::string_view elem = path.substr(i, j - i);
    i = j + 1;
    if (elem.empty() || elem == ".") continue;
    if (elem == "..") {
      // The first `fixed` elements are ".." and must stay: "../a/../.." drops a, then keeps a
      // second ".." and gives "../..".
      if (kept.size() > fixed) {
        kept.pop_back();
      } else if (!rooted) {
        kept.push_back(elem);
        ++fixed;
      }
      continue;
    }
    kept.push_back(elem);
  }
  std::string out;
  out.reserve(path.size() + 1);
  if (rooted) out.push_back(kSeparator);
  for (std::size_t k = 0; k < kept.size(); ++k) {
    if (k > 0) out.push_back(kSeparator);
    out.append(kept[k]);
  }
  if (out.empty()) out = ".";
  return out;
}

std::string Join(std::string_view dir, std::string_view name) {
  // Two empty arguments give an empty string, not the "." that Clean would return.
  if (name.empty()) return dir.empty() ? std::string() : Clean(dir);
  if (dir.empty()) return Clean(name);
  std::string joined;
  joined.reserve(dir.size() + 1 + name.size());
  joined.append(dir).push_back(kSeparator);
  joined.append(name);
  return Clean(joined);
}

std::string Dir(std::string_view path) {
  std::size_t i = path.size();
  while (i > 0 && !IsSeparator(path[i - 1])) --i;
  // The cut keeps the last separator, so "/a" gives "/" and not ".".
  return Clean(path.substr(0, i));
}

}  // namespace tarnwick::posixpath
