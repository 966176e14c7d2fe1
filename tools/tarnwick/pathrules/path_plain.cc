/*
 * Tests a path element by element against both rule sets and stops at the first one refused.
 */
#include "tarnwick/pathrules/path_plain.h"

#include <algorithm>

#include "tarnwick/pathrules/path_elements.h"
#include "tarnwick/pathrules/path_posix.h"
#include "tarnwick/pathrules/path_windows.h"

namespace tarnwick::plainpath {

bool IsPlain(std::string_view path) {
  if (path.empty()) return false;
  std::size_t i = 0;
  for (;;) {
    std::size_t j = path.find(posixpath::kSeparator, i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view elem = path.substr(i, j - i);
    // This test comes first because ElementReason reads the last byte of its element, which an
    // empty one lacks.
    if (!pathelements::IsCleanElement(elem) ||
        std::any_of(elem.begin(), elem.end(), windowspath::IsSeparator) ||
        !windowspath::ElementReason(elem).empty()) {
      return false;
    }
    if (j == path.size()) return true;
    // After a trailing "/" the next element is empty, so "a/" is refused.
    i = j + 1;
  }
}

}  // namespace tarnwick::plainpath
