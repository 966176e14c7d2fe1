// Comparison: a restored tree held against the archive, in the same pass
// as the archive's test (a PayloadSink of Examine).
//
// Every file is reached below the tree's directory as the unpacker reaches
// it (files::OpenForReading: no link leads out), and nothing is looked up
// outside it: a file is missing when nothing stands at its name or on the
// way to it, and unreadable, with the reason, when a link there leads out
// (whatever lies beyond it) or the system refuses it. Each payload's
// range is read back from the file as the payload streams by and compared
// with it byte for byte; a later payload over the same bytes replaces what
// an earlier one said of them, as it replaced the bytes in the restore.
// After the stream: each file's size against the largest end of its
// payloads, files missing from the tree, and the files in the tree that
// the archive does not name (extra: listed, no problem). The archive and
// the tree are each read once; memory holds the differing ranges only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tarnwick/check/examine.h"
#include "tarnwick/check/findings.h"
#include "tarnwick/messages/error_value.h"
#include "tarnwick/platform/platform.h"

namespace tarnwick::check {

enum class TreeStatus { kMatch, kMissing, kDiffers, kUnreadable, kSkipped };

// What the tree holds for one file of the archive.
struct TreeFile {
  TreeStatus status = TreeStatus::kMatch;
  std::uint64_t size = 0;  // in the tree, when it could be read
  // Bytes that differ from the archive's: start -> end (exclusive).
  std::map<std::uint64_t, std::uint64_t> differing;
  std::string error;  // kUnreadable: why
};

class Comparison : public PayloadSink {
 public:
  // Opens `dir` as the unpacker opens its target. Error: "open <dir>:
  // <reason>".
  static Error Open(const std::string& dir, std::unique_ptr<Comparison>& out);
  ~Comparison() override;
  Comparison(const Comparison&) = delete;
  Comparison& operator=(const Comparison&) = delete;

  void Begin(std::size_t file, std::string_view path,
             std::uint64_t offset) override;
  void Piece(std::string_view piece) override;
  void End(std::size_t file) override;

  // Sizes, missing files and extra files, once the stream is read.
  void Finish(const Report& report);

  const std::string& Dir() const { return dir_; }
  const std::vector<TreeFile>& Files() const { return files_; }
  // Paths below the directory, in the host's spelling, that the archive
  // does not name.
  const std::vector<std::string>& Extra() const { return extra_; }
  // The errors of directories that could not be listed.
  const std::vector<std::string>& Unlisted() const { return unlisted_; }
  std::uint64_t Problems() const;
  std::uint64_t Matching() const;

 private:
  explicit Comparison(std::string dir) : dir_(std::move(dir)) {}
  // The open file of the archive's file `index`, opened on first need;
  // -1 when it cannot be (its status says why).
  platform::FileHandle open(std::size_t index, std::string_view chunkPath);
  void close(std::size_t index);
  void walk(const std::string& rel,
            const std::map<std::string, std::size_t>& keys);

  std::string dir_;
  platform::TargetDir target_;
  std::vector<TreeFile> files_;
  std::vector<platform::FileHandle> handles_;  // -1: not open
  std::vector<std::string> extra_;
  std::vector<std::string> unlisted_;
  // The payload being compared.
  std::size_t current_ = 0;
  std::string currentPath_;
  std::uint64_t offset_ = 0;
  bool comparing_ = false;
  std::unique_ptr<char[]> buffer_;
};

}  // namespace tarnwick::check
