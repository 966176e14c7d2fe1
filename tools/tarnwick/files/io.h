// Whole reads and writes of open files, and the other file calls of both
// programs, each failing with an error that names its path
// ("<op> <path>: <reason>", files/named.h). The rules that hold on every
// system are here, once: positions beyond the largest signed 64-bit one,
// a write that the system stores short without saying why, and the
// operation word a failed close counts as.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "tarnwick/messages/error_value.h"
#include "tarnwick/platform/platform.h"

namespace tarnwick::files {

// Creates one directory. Error: "mkdir <path>: <reason>".
Error Mkdir(const std::string& path);

// Opens the file `path` for reading; a directory is refused on the handle
// that was opened, with the reason "is a directory". `kind`, when given,
// is what the handle holds as the system tells it (kOther where it cannot
// tell). Error: "open <path>: <reason>".
Error OpenInput(const std::string& path, platform::FileHandle& file,
                platform::HandleKind* kind = nullptr);

// Opens the existing directory `path` to walk it (platform::OpenWalkRoot).
// Error: "open <path>: <reason>".
Error OpenWalkRoot(const std::string& path, platform::FileHandle& dir);

// Opens the file `path` for writing, creating or emptying it
// (platform::CreateOutput). Error: "open <path>: <reason>".
Error CreateOutput(const std::string& path, platform::FileHandle& file);

// The size of an open file as the file system reports it (0 for pipes and
// character devices). Error: "stat <path>: <reason>".
Error FileSize(platform::FileHandle file, const std::string& path,
               std::int64_t& size);

// Reads up to `n` bytes at `offset` of a file opened for reading; `got`
// is 0 at the file's end, and beyond the largest position. Error: "read
// <path>: <reason>".
Error ReadAt(platform::FileHandle file, const std::string& path,
             std::uint64_t offset, char* data, std::size_t n,
             std::size_t& got);

// Empties a file opened for writing. Error: "open <path>: <reason>".
Error Truncate(platform::FileHandle file, const std::string& path);

// The rule of Seek for every file: "seek <path>: invalid argument" for an
// offset beyond the largest signed 64-bit position; none otherwise.
Error PositionError(const std::string& path, std::uint64_t offset);

// Sets the write position to `offset` bytes from the start. Error: "seek
// <path>: <reason>", the reason "invalid argument" for an offset beyond
// the largest signed 64-bit position.
Error Seek(platform::FileHandle file, const std::string& path,
           std::uint64_t offset);

// Writes all `n` bytes at the current position. Error: "write <path>:
// <reason>", or "short write" alone when the system stored nothing and
// said no reason.
Error Write(platform::FileHandle file, const std::string& path,
            const char* data, std::size_t n);

// Closes a handle that nothing was written through: its close can lose
// nothing, so a failure changes nothing.
void Release(platform::FileHandle file);

// Closes a file opened for writing. A failure is the system's last word
// on writes it could not store (a network file system may report one
// only here), so it reads as a failed write: "write <path>: <reason>".
// The handle is released either way.
Error Close(platform::FileHandle file, const std::string& path);

}  // namespace tarnwick::files
