// DiskTarget: the target directory on disk, through the files and platform
// layers (files/below.h, files/io.h): what the unpacker writes into.
#pragma once

#include <string>
#include <string_view>

#include "tarnwick/extract/target.h"

namespace tarnwick {

// Keeps one target directory open and carries out on it what a restore asks for through Target.
// OpenDir has to succeed first, because making, opening and replacing work on names below that
// directory, while truncating, seeking and writing use just the file handle. UnStreamToDir creates
// it before the Restore that refers to it, so it is destroyed after it.
class DiskTarget : public Target {
 public:
  DiskTarget() = default;
  // The destructor closes target_, so a copy would close the same directory a second time.
  DiskTarget(const DiskTarget&) = delete;
  DiskTarget& operator=(const DiskTarget&) = delete;
  // Also runs when OpenDir failed, since UnStreamToDir returns early then.
  ~DiskTarget() override { platform::CloseTargetDir(target_); }

  // Opens the existing directory `dir`. Error: "open <dir>: <reason>".
  Error OpenDir(const std::string& dir) { return files::OpenTarget(dir, target_); }

  Error MakeDir(const std::string& rel, const std::string& path) override {
    return files::MkdirBelow(target_, rel, path);
  }
  Error Open(const std::string& rel, const std::string& path,
             files::OpenedFile& file) override {
    return files::OpenForWriting(target_, rel, path, file);
  }
  bool IdentifyMade(platform::FileHandle file, platform::FileId& id) override {
    return platform::IdentifyMade(target_, file, id);
  }
  Error Truncate(platform::FileHandle file, const std::string& path) override;
  Error Replace(const std::string& rel, const std::string& path,
                files::OpenedFile& file) override {
    return files::ReplaceBelow(target_, rel, path, file);
  }
  void Release(platform::FileHandle file) override;
  Error Seek(platform::FileHandle file, const std::string& path,
             std::uint64_t offset) override;
  Error Write(platform::FileHandle file, const std::string& path,
              const char* data, std::size_t n) override;
  Error Close(platform::FileHandle file, const std::string& path,
              std::string_view rel) override;

 private:
  platform::TargetDir target_;
};

}  // namespace tarnwick
