// Plain paths: the chunk paths that the POSIX and the Windows rules both
// take as they are, which most archives hold only. Knowing a path plain
// spares a caller each rule set's cleaning and locality test; the rules
// themselves are those of path_elements.h and path_windows.h.
#pragma once

#include <string_view>

namespace tarnwick::plainpath {

// Whether `path` is plain: not empty, and made of elements separated by
// "/" of which each is its own cleaned element (neither empty nor "." nor
// ".."), holds no "\" and is an ordinary file name to Windows
// (windowspath::ElementReason). A plain path is its own Clean on POSIX
// and, with "\" for each "/", on Windows, and NonLocalReason is empty on
// both; a path that is not plain may be all of that too.
bool IsPlain(std::string_view path);

}  // namespace tarnwick::plainpath
