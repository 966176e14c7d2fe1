// What the Windows platform layer does to text before the system sees it,
// and to the system's text before the program does: conversion between
// UTF-8 and UTF-16, and the extended-length spelling of long paths.
// Pure functions of their arguments, compiled and tested on every platform.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tarnwick::winsys {

// Absolute paths of this many bytes or more are handed to the system in
// their extended-length form.
inline constexpr std::size_t kLongPath = 248;

// UTF-16 of UTF-8 text. Every byte that is not part of a valid UTF-8
// sequence (a stray continuation byte, a truncated or overlong sequence, an
// encoded surrogate, a code point above U+10FFFF) becomes one U+FFFD. Zero
// bytes are converted like any other.
std::u16string Utf16FromUtf8(std::string_view text);

// UTF-8 of UTF-16 text; a surrogate without its partner becomes U+FFFD.
std::string Utf8FromUtf16(std::u16string_view text);

// The spelling under which `path` is handed to the system. An absolute path
// (a drive letter, a colon and a separator at its start) of kLongPath bytes
// or more becomes "\\?\" followed by its elements joined by backslashes,
// empty and "." elements dropped, a drive root keeping its backslash
// ("\\?\C:\"); that lifts the classic limit on path length. Every other
// path, and a long one with a ".." element (which the extended form would
// not resolve), is returned as it is.
std::string ExtendedLengthPath(std::string_view path);

}  // namespace tarnwick::winsys
