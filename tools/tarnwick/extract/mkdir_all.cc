/*
 * Builds a directory chain from the top down by recursing on the parent before it makes the last
 * component.
 */
#include "tarnwick/extract/mkdir_all.h"

#include "tarnwick/files/io.h"
#include "tarnwick/messages/heads.h"
#include "tarnwick/pathrules/hostpath.h"
#include "tarnwick/platform/platform.h"

namespace tarnwick {

Error MkdirAll(const std::string& path) {
  switch (platform::Stat(path)) {
    case platform::FileKind::kDirectory:
      return Error();
    case platform::FileKind::kOther:
      return Error::Path(heads::kMkdir, path, platform::NotADirectoryReason());
    case platform::FileKind::kUnknown:
      break;
  }
  std::size_t volume = hostpath::VolumeNameLen(path);
  std::size_t i = path.size();
  while (i > volume && hostpath::IsSeparator(path[i - 1])) --i;
  std::size_t j = i;
  while (j > volume && !hostpath::IsSeparator(path[j - 1])) --j;
  // For "a/b/", i is 3 and j is 2, so the parent is "a"; for "/a", j is 1 and the root is not
  // asked for.
  if (j > volume + 1) {
    if (Error err = MkdirAll(path.substr(0, j - 1))) return err;
  }
  if (Error err = files::Mkdir(path)) {
    // Another process may have made the directory since the first look, which counts as success.
    if (platform::Stat(path) == platform::FileKind::kDirectory) return Error();
    return err;
  }
  return Error();
}

}  // namespace tarnwick
