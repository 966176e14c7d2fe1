// A scratch target directory fenced in by sentinels, for running the
// extraction on arbitrary input.
//
// Layout below a fresh directory in the system's temporary directory:
//
//   <root>/sentinel        a file with known contents
//   <root>/box/            holds nothing but the target
//   <root>/box/scratch/    the target directory handed to the extraction
//
// Anything written outside the target ("../x" lands in box, "../../x" in
// the root) breaks the fence, as does a sentinel whose contents changed.
#pragma once

#include <filesystem>
#include <string>

namespace fuzz {

class ScratchTree {
 public:
  ScratchTree();
  ~ScratchTree();
  ScratchTree(const ScratchTree&) = delete;
  ScratchTree& operator=(const ScratchTree&) = delete;

  // The target directory, which need not exist.
  std::string Target() const { return target_.string(); }

  // Fails the run when anything outside the target changed, or when the
  // target holds something other than directories and regular files.
  void CheckFence() const;

  // Removes the target and everything below it.
  void Clear() const;

 private:
  std::filesystem::path root_;
  std::filesystem::path box_;
  std::filesystem::path target_;
};

}  // namespace fuzz
