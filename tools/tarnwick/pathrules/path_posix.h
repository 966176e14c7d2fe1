// Lexical path rules of POSIX systems: "/" is the only separator and there
// are no volume names. Pure functions of their arguments; they consult no
// file and are compiled and tested on every platform. path_windows.h offers
// the same functions with the Windows rules.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tarnwick::posixpath {

inline constexpr char kSeparator = '/';

inline bool IsSeparator(char c) { return c == '/'; }

// Length of the leading volume name; always 0 here.
inline std::size_t VolumeNameLen(std::string_view) { return 0; }

// The shortest lexically equivalent path: doubled and trailing separators
// and "." elements dropped, ".." elements resolved against what precedes
// them ("/.." is "/", a leading ".." of a relative path stays). An empty
// result is ".".
std::string Clean(std::string_view path);
// Clean(path) into `out`, replacing what it held.
void CleanInto(std::string_view path, std::string& out);

// Whether `path` is its own Clean with no "." or ".." element, by a test
// that builds nothing. (Clean keeps "." and a relative path's leading ".."
// elements as they are too; this does not take them.)
bool IsClean(std::string_view path);

// Why `path`, joined to a directory, would not name that directory or
// something below it ("is an absolute path", "leads outside the target
// directory"); empty when it does. Lexical only: links on disk are the
// platform layer's concern.
std::string_view NonLocalReason(std::string_view path);
// The same, for a caller that holds Clean(path) already.
std::string_view NonLocalReason(std::string_view path, std::string_view cleaned);

// `dir` and `name` put together with one separator and cleaned; an empty
// `name` adds nothing, an empty `dir` contributes nothing.
std::string Join(std::string_view dir, std::string_view name);

// Everything up to the last separator, cleaned; "." when there is none.
std::string Dir(std::string_view path);

}  // namespace tarnwick::posixpath
