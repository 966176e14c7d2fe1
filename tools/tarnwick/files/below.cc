/*
 * Turns the platform's calls on a target directory into file opens that yield regular files only,
 * and names each failure with its operation and path. Opening for writing tries to create first
 * and falls back to openExisting when the name is taken; opening for reading goes straight there.
 * openExisting returns bare reasons, so that its callers put the path on once. Nothing is kept
 * between calls: an opened handle passes to the caller.
 */
#include "tarnwick/files/below.h"

#include "tarnwick/files/io.h"
#include "tarnwick/files/named.h"
#include "tarnwick/messages/heads.h"
#include "tarnwick/messages/reasons.h"

namespace tarnwick::files {
namespace {

// Only a regular file is opened.
Error regularOnly(const platform::Description& description) {
  switch (description.kind) {
    case platform::HandleKind::kRegular:
      return Error();
    case platform::HandleKind::kDirectory:
      return Error::New(reasons::kIsADirectory);
    case platform::HandleKind::kOther:
      break;
  }
  return Error::New(reasons::kNotARegularFile);
}

// Opens the existing regular file `rel` below the target with `access`:
// looked at first, then opened again, and the handle that was opened
// described and checked again. The reason alone on failure.
Error openExisting(const platform::TargetDir& target, const std::string& rel,
                   platform::Access access, platform::FileHandle& file,
                   platform::Description& description) {
  platform::FileHandle look;
  if (Error err = platform::LookBelow(target, rel, look)) return err;
  Error err = platform::Describe(look, description);
  if (!err) err = regularOnly(description);
  // `look` has to stay open up to here, since the reopen takes it along with the name; the release
  // below then runs on success and failure alike.
  if (!err) err = platform::ReopenBelow(target, rel, look, access, file);
  Release(look);
  if (err) return err;
  // This overwrites the first description, so the id and link count that OpenForWriting copies
  // belong to the handle in use.
  err = platform::Describe(file, description);
  if (!err) err = regularOnly(description);
  if (err) {
    // A rejected handle is closed here and set to -1, which leaves the caller nothing to close.
    Release(file);
    file = -1;
  }
  return err;
}

}  // namespace

Error OpenTarget(const std::string& path, platform::TargetDir& target) {
  return Named(heads::kOpen, path, platform::OpenTargetDir(path, target));
}

Error MkdirBelow(const platform::TargetDir& target, const std::string& rel,
                 const std::string& path) {
  return Named(heads::kMkdir, path, platform::MkdirBelow(target, rel));
}

Error OpenForWriting(const platform::TargetDir& target, const std::string& rel,
                     const std::string& path, OpenedFile& file) {
  file = OpenedFile();
  Error err = platform::CreateBelow(target, rel, file.handle);
  file.created = !err;
  // Success leaves here too, as Named turns no error into no error; only a taken name goes on to
  // the existing file.
  if (!err.IsExists()) return Named(heads::kOpen, path, err);
  platform::Description description;
  if (Error opened = openExisting(target, rel, platform::Access::kWrite,
                                  file.handle, description)) {
    return Named(heads::kOpen, path, opened);
  }
  file.id = description.id;
  file.links = description.links;
  return Error();
}

Error OpenForReading(const platform::TargetDir& target, const std::string& rel,
                     const std::string& path, platform::FileHandle& file) {
  platform::Description description;
  return Named(heads::kOpen, path,
               openExisting(target, rel, platform::Access::kRead, file,
                            description));
}

Error ReplaceBelow(const platform::TargetDir& target, const std::string& rel,
                   const std::string& path, OpenedFile& file) {
  file = OpenedFile();
  if (Error err = platform::ReplaceBelow(target, rel, file.handle)) {
    return Named(heads::kOpen, path, err);
  }
  // Counts as created even where the name stood before, because the file behind it is new; `id`
  // and `links` keep their defaults.
  file.created = true;
  return Error();
}

Error ListBelow(const platform::TargetDir& target, const std::string& rel,
                const std::string& path,
                std::vector<platform::DirEntry>& entries) {
  return Named(heads::kOpen, path, platform::ListBelow(target, rel, entries));
}

}  // namespace tarnwick::files
