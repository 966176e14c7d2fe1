/*
 * Builds a throwaway directory tree, lets other code write into its target, and then checks that
 * nothing was added or changed around it. The constructor lays out the box and the sentinel but
 * leaves the target to be created by its user. CheckFence only reads, so it has to run before
 * Clear, which takes away what it would inspect. Clear leaves the fence standing, so one object
 * can serve many runs.
 */
#include "fuzz/scratch_tree.h"

#include <fstream>
#include <iterator>
#include <random>
#include <set>

#include "fuzz/process_posix.h"

namespace fuzz {
namespace {

namespace fs = std::filesystem;

constexpr char kSentinelText[] = "outside the target: must stay as it is\n";

std::set<std::string> names(const fs::path& dir) {
  std::set<std::string> found;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
    found.insert(entry.path().filename().string());
  }
  return found;
}

// A new name below the system's temporary directory.
fs::path freshRoot() {
  std::random_device random;
  return fs::temp_directory_path() /
         ("tarnwick-fuzz-" + std::to_string(random()) + "-" +
          std::to_string(random()));
}

}  // namespace

ScratchTree::ScratchTree()
    : root_(freshRoot()), box_(root_ / "box"), target_(box_ / "scratch") {
  fs::create_directories(box_);
  std::ofstream(root_ / "sentinel", std::ios::binary) << kSentinelText;
}

ScratchTree::~ScratchTree() {
  // Errors are dropped because a destructor must not throw.
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

void ScratchTree::CheckFence() const {
  Check(names(root_) == std::set<std::string>{"box", "sentinel"},
        "something was created beside the sentinel");
  std::set<std::string> inBox = names(box_);
  Check(inBox.empty() || inBox == std::set<std::string>{"scratch"},
        "something was created beside the target directory");
  std::ifstream in(root_ / "sentinel", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)),
                   std::istreambuf_iterator<char>());
  Check(text == kSentinelText, "the sentinel file changed");
  // An absent target is allowed, and iterating over it would throw.
  if (inBox.empty()) return;
  for (const fs::directory_entry& entry :
       fs::recursive_directory_iterator(target_)) {
    // The link's own type is read, so a symbolic link fails even when it points to a regular file.
    fs::file_type type = entry.symlink_status().type();
    Check(type == fs::file_type::directory || type == fs::file_type::regular,
          "the target holds something other than files and directories");
  }
}

void ScratchTree::Clear() const { fs::remove_all(target_); }

}  // namespace fuzz
