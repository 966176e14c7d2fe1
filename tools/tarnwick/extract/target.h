// Target: the file system below a target directory, as the extractor's
// decisions (restore.h) use it, behind one small interface, so that the
// same decisions run on the disk (disk_target.h, the unpacker) and on a
// model of a file system that keeps names, sizes and no bytes
// (model_target.h, the check).
//
// `rel` is a cleaned relative path in the target's flavour that names
// something below the target, not the target itself, and does not climb
// out; `path` is the name that errors show. Errors read "<op> <path>:
// <reason>" as the files layer makes them (files/named.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tarnwick/files/below.h"
#include "tarnwick/messages/error_value.h"
#include "tarnwick/platform/platform.h"

namespace tarnwick {

class Target {
 public:
  virtual ~Target() = default;

  // Creates the directory `rel` unless it exists; its parent exists.
  virtual Error MakeDir(const std::string& rel, const std::string& path) = 0;
  // Opens the regular file `rel` for writing, creating it where nothing
  // stands and leaving an existing one as it is (files::OpenForWriting).
  virtual Error Open(const std::string& rel, const std::string& path,
                     files::OpenedFile& file) = 0;
  // What a file that Open made is (platform::IdentifyMade).
  virtual bool IdentifyMade(platform::FileHandle file, platform::FileId& id) = 0;
  // Empties an existing file opened for writing.
  virtual Error Truncate(platform::FileHandle file, const std::string& path) = 0;
  // Puts a new, empty file in the place of the name `rel`
  // (files::ReplaceBelow).
  virtual Error Replace(const std::string& rel, const std::string& path,
                        files::OpenedFile& file) = 0;
  // Closes a handle nothing was written through.
  virtual void Release(platform::FileHandle file) = 0;
  virtual Error Seek(platform::FileHandle file, const std::string& path,
                     std::uint64_t offset) = 0;
  // Writes all `n` bytes at the current position.
  virtual Error Write(platform::FileHandle file, const std::string& path,
                      const char* data, std::size_t n) = 0;
  // Closes a file at its end chunk; a failure reads as a failed write.
  // `rel` is the file's name, for what the target keeps of it.
  virtual Error Close(platform::FileHandle file, const std::string& path,
                      std::string_view rel) = 0;
};

}  // namespace tarnwick
