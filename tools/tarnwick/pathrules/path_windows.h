// Lexical path rules of Windows: "\" and "/" are both separators on input,
// every separator in a result is "\", and a path may begin with a volume
// name, either a drive ("C:") or a network-share prefix ("\\server\share").
// Pure functions of their arguments; they consult no file and are compiled
// and tested on every platform. path_posix.h offers the same functions with
// the POSIX rules.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tarnwick::windowspath {

inline constexpr char kSeparator = '\\';

constexpr bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Length of the leading volume name: 2 for a drive letter (A-Z, a-z) and a
// colon; for a network-share prefix, two separators, a server name, one
// separator and a share name running to the next separator or the end,
// neither name beginning with "." or a separator; 0 otherwise.
std::size_t VolumeNameLen(std::string_view path);

// The shortest lexically equivalent path. The volume name is kept as it is
// but for its separators; then doubled and trailing separators and "."
// elements are dropped and ".." elements resolved against what precedes
// them ("\.." is "\", a leading ".." of a relative path stays). An empty
// result is "."; a drive alone gets "." behind it ("C:" is "C:."); a share
// prefix alone stays as it is.
std::string Clean(std::string_view path);
// Clean(path) into `out`, replacing what it held.
void CleanInto(std::string_view path, std::string& out);

// Why `path`, joined to a directory, would not name that directory or a
// file below it; empty when it does. Refused: a path that begins with a
// separator ("is an absolute path") or a volume name, climbs out through
// ".." ("leads outside the target directory"), or has an element that
// holds a colon (a stream of a file), names a device that Windows finds in
// every directory (CON, NUL, CONIN$, COM1, ...), ends in a dot or blank
// (which Windows would drop, reaching another name), or holds a character
// that Windows does not allow in names (the controls, < > " | ? *). Lexical only: links
// on disk are the platform layer's concern.
std::string_view NonLocalReason(std::string_view path);
// The same, for a caller that holds Clean(path) already.
std::string_view NonLocalReason(std::string_view path, std::string_view cleaned);

// Why Windows would not take `elem`, one element of a relative path (no
// separator in it, not empty), as an ordinary file name: it holds a colon
// (a stream of a file), names a device, ends in a dot or blank, or holds
// a character that Windows does not allow; empty when it would. NonLocalReason asks it of every element.
std::string_view ElementReason(std::string_view elem);

// Whether a device name (ElementReason) may begin with `c`: the first
// letters of CON, PRN, AUX, NUL, COM and LPT, in either case. An element
// that begins with any other byte names no device.
constexpr bool MayBeginDeviceName(char c) {
  switch (c) {
    case 'A': case 'C': case 'L': case 'N': case 'P':
    case 'a': case 'c': case 'l': case 'n': case 'p':
      return true;
    default:
      return false;
  }
}

// `dir` and `name` put together with one separator and cleaned; an empty
// `name` adds nothing, an empty `dir` contributes nothing. A `dir` of two
// characters ending in a colon ("C:") takes `name` without a separator, so
// that the result stays relative to that drive's current directory. A join
// never makes a share path out of two local paths: should the cleaned
// result begin with a share prefix that the cleaned `dir` lacks, the result
// is the cleaned `dir` and the cleaned `name` with one separator between.
std::string Join(std::string_view dir, std::string_view name);

// Everything up to the last separator after the volume name, cleaned, with
// the volume name in front: "." (behind the volume name) when there is no
// separator; a share prefix alone is its own directory.
std::string Dir(std::string_view path);

}  // namespace tarnwick::windowspath
