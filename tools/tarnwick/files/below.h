// The target directory and the files below it, as both programs reach
// them, decided once for every system over the platform's primitives:
// - only a regular file is opened: a directory fails with "is a
//   directory", anything else (a device, a FIFO) with "is not a regular
//   file";
// - an existing file is looked at before it is opened for reading or
//   writing, which could have effects of its own on a device, and the
//   handle that is used is examined again, so that what it is comes from
//   the handle, whatever the name has come to mean meanwhile;
// - no link leads outside the target (the platform's guarantee,
//   platform.h).
// `rel` is a cleaned relative path in the host's flavour that does not
// climb out ("a/b"; "." is the target itself); `path` is the name that
// errors show. Errors read "<op> <path>: <reason>" (files/named.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tarnwick/messages/error_value.h"
#include "tarnwick/platform/platform.h"

namespace tarnwick::files {

// Opens the existing directory `path` as a target. Error: "open <path>:
// <reason>".
Error OpenTarget(const std::string& path, platform::TargetDir& target);

// Creates the directory `rel` below the target unless it exists
// (platform::MkdirBelow). Error: "mkdir <path>: <reason>".
Error MkdirBelow(const platform::TargetDir& target, const std::string& rel,
                 const std::string& path);

// A file opened for writing.
struct OpenedFile {
  platform::FileHandle handle = -1;
  bool created = false;  // made by this open; otherwise it existed before
  // What the file is, and how many names it has; known only for a file
  // that existed before. A file made by the open is new, so it is no file
  // opened before it, and platform::IdentifyMade tells what it is when
  // that is asked.
  platform::FileId id;
  std::uint64_t links = 1;
};

// Opens the regular file `rel` below the target for writing only,
// creating it when nothing stands there and leaving an existing one as it
// is. Error: "open <path>: <reason>".
Error OpenForWriting(const platform::TargetDir& target, const std::string& rel,
                     const std::string& path, OpenedFile& file);

// Opens the existing regular file `rel` below the target for reading only.
// Error: "open <path>: <reason>", with the code kMissing when nothing
// stands at `rel` or at a directory on the way to it.
Error OpenForReading(const platform::TargetDir& target, const std::string& rel,
                     const std::string& path, platform::FileHandle& file);

// Puts a new, empty regular file in the place of the name `rel` below the
// target, whatever it names (platform::ReplaceBelow). Error: "open <path>:
// <reason>".
Error ReplaceBelow(const platform::TargetDir& target, const std::string& rel,
                   const std::string& path, OpenedFile& file);

// The names in the directory `rel` below the target (platform::ListBelow).
// Error: "open <path>: <reason>".
Error ListBelow(const platform::TargetDir& target, const std::string& rel,
                const std::string& path,
                std::vector<platform::DirEntry>& entries);

}  // namespace tarnwick::files
