/*
 * Passes truncating, releasing, seeking and writing straight to the files layer with the caller's
 * handle; closing also involves the target directory.
 */
#include "tarnwick/extract/disk_target.h"

#include "tarnwick/files/io.h"

namespace tarnwick {

Error DiskTarget::Truncate(platform::FileHandle file, const std::string& path) {
  return files::Truncate(file, path);
}

void DiskTarget::Release(platform::FileHandle file) { files::Release(file); }

Error DiskTarget::Seek(platform::FileHandle file, const std::string& path,
                       std::uint64_t offset) {
  return files::Seek(file, path, offset);
}

Error DiskTarget::Write(platform::FileHandle file, const std::string& path,
                        const char* data, std::size_t n) {
  return files::Write(file, path, data, n);
}

Error DiskTarget::Close(platform::FileHandle file, const std::string& path,
                        std::string_view rel) {
  // The close result is kept first: ClosedBelow runs even after a failed close, and the caller
  // still gets that failure.
  Error err = files::Close(file, path);
  platform::ClosedBelow(target_, std::string(rel));
  return err;
}

}  // namespace tarnwick
