#include "tarnwick/pathrules/path_plain.h"

#include "tarnwick/pathrules/path_elements.h"
#include "tarnwick/pathrules/path_posix.h"
#include "tarnwick/pathrules/path_windows.h"

namespace tarnwick::plainpath {

bool IsPlain(std::string_view path) {
  if (path.empty()) return false;
  // One pass: the bytes of each element are looked at as the search for
  // its end passes them.
  std::size_t start = 0;
  for (std::size_t i = 0;; ++i) {
    if (i < path.size() && path[i] != posixpath::kSeparator) {
      if (windowspath::IsSeparator(path[i])) return false;
      continue;
    }
    std::string_view elem = path.substr(start, i - start);
    if (!pathelements::IsCleanElement(elem) ||
        !windowspath::ElementReason(elem).empty()) {
      return false;
    }
    if (i == path.size()) return true;
    start = i + 1;
  }
}

}  // namespace tarnwick::plainpath
