// What the Windows platform layer does to text before the system sees it,
// and to the system's text before the program does: conversion between
// UTF-8 and UTF-16, and the extended-length spelling of long paths; and
// when a file must become sparse. Functions of their arguments alone,
// compiled and tested on every platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarnwick::winsys {

// Full paths of this many UTF-16 units or more are handed to the system in
// their extended-length form.
inline constexpr std::size_t kLongPath = 248;

// UTF-16 of UTF-8 text. Every byte that is not part of a valid UTF-8
// sequence (a stray continuation byte, a truncated or overlong sequence, an
// encoded surrogate, a code point above U+10FFFF) becomes one U+FFFD. Zero
// bytes are converted like any other.
std::u16string Utf16FromUtf8(std::string_view text);

// The same conversion in pieces, allocating nothing: as many whole code
// points from the start of `text` as fit in `out`, which holds `room`
// units (at least 2). Removes what it converted from `text` and returns
// the number of units stored.
std::size_t Utf16PieceFromUtf8(std::string_view& text, char16_t* out,
                               std::size_t room);

// UTF-8 of UTF-16 text; a surrogate without its partner becomes U+FFFD.
std::string Utf8FromUtf16(std::u16string_view text);

// The spelling under which `path` is handed to the system, given its full
// form as the system resolves it (GetFullPathNameW: joined to the current
// directory, separators made backslashes, "." and ".." elements resolved,
// the trailing dots and blanks that Windows ignores trimmed); `full` is
// empty when the system could not resolve `path`. A full path of kLongPath
// units or more on a drive ("C:\...") or a share ("\\server\share\...")
// becomes its extended-length form ("\\?\C:\...",
// "\\?\UNC\server\share\..."), which lifts the classic limit on length.
// The system takes an extended-length path literally, so only the resolved
// form names the file that `path` names. Every other path is handed over
// as it is.
std::u16string SystemPath(std::u16string_view path, std::u16string_view full);

// What the decision below needs of an open file; the platform layer asks
// the system, tests watch the calls.
class GapFile {
 public:
  virtual ~GapFile() = default;
  // The file's size; false when the system cannot tell.
  virtual bool Size(std::uint64_t& size) = 0;
  // Asks the file system to keep the file's unwritten ranges as holes (a
  // sparse file). A file system without sparse files refuses; that is no
  // error, and the file stays as it is.
  virtual void MakeSparse() = 0;
};

// Before a write at `offset`: when the write would leave a gap beyond the
// file's end, the file is made sparse first. NTFS fills the gap of a file
// that is not sparse with zeros before the write completes, a whole
// terabyte of them for a payload a terabyte out; the gap of a sparse file
// stays a hole, as it does on Linux.
void PrepareWriteAt(GapFile& file, std::uint64_t offset);

}  // namespace tarnwick::winsys
