// How the file systems of each flavour compare and limit names, beyond the
// lexical rules: what is one file, and which names they refuse. The
// unpacker meets these rules in its system's answers; a model of a file
// system (extract/model_target.h) asks them here.
// - Which names are one file: on Linux a name is its bytes; on Windows
//   names are compared with their ASCII letters in one case, and each byte
//   that belongs to no UTF-8 sequence reaches the system as U+FFFD
//   (text/utf8.h), so that two names that differ only there are one.
// - The longest element: 255 bytes on Linux, 255 UTF-16 units on Windows.
// - The longest path below the target: on Linux the system resolves a
//   path below the target in one call (openat2), which takes fewer than
//   4096 bytes (a kernel without that call has its path walked element
//   by element, which takes any); Windows takes extended-length paths.
#pragma once

#include <string>
#include <string_view>

#include "tarnwick/pathrules/flavour.h"

namespace tarnwick::pathrules {

// The name under which the file system of `flavour` knows `name` (a path
// or one element): two names are one file's exactly when these are equal.
std::string NameOnDisk(Flavour flavour, std::string_view name);
// NameOnDisk(flavour, name) appended to `out`.
void AppendNameOnDisk(Flavour flavour, std::string_view name, std::string& out);

// Why the file system of `flavour` refuses `elem`, one element of a path,
// as too long; empty when it takes it.
std::string_view ElementLengthReason(Flavour flavour, std::string_view elem);

// Why the system of `flavour` refuses `rel`, a cleaned path below the
// target, as too long; empty when it takes it.
std::string_view PathLengthReason(Flavour flavour, std::string_view rel);

}  // namespace tarnwick::pathrules
