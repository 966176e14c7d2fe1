// ModelTarget: a file system that keeps names and no bytes, by the naming
// rules of one flavour (pathrules/names.h), starting empty: what the
// check runs the extractor's decisions on (restore.h) to learn what a
// restore into an empty directory on that system would do.
//
// It knows each name below the target as a directory or a file, each by
// its parent and its last element as the file system compares it, so
// that a deep path costs its length, not its square; a file is its own
// identity, whatever name reached it. What it refuses, the system would
// refuse: a directory where a file is opened ("is a directory"), a file
// where a directory is made (the system's not-a-directory reason), an
// element or a path that is too long, a position beyond the largest
// signed 64-bit one. What depends on the machine (how large a file its
// file system holds, how many files may be open) it does not refuse; the
// check says so beside. Writes are not kept.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tarnwick/extract/target.h"
#include "tarnwick/index/name_table.h"
#include "tarnwick/pathrules/flavour.h"

namespace tarnwick {

class ModelTarget : public Target {
 public:
  explicit ModelTarget(pathrules::Flavour flavour);

  Error MakeDir(const std::string& rel, const std::string& path) override;
  Error Open(const std::string& rel, const std::string& path,
             files::OpenedFile& file) override;
  bool IdentifyMade(platform::FileHandle file, platform::FileId& id) override;
  Error Truncate(platform::FileHandle, const std::string&) override {
    return Error();
  }
  Error Replace(const std::string& rel, const std::string& path,
                files::OpenedFile& file) override;
  void Release(platform::FileHandle) override {}
  Error Seek(platform::FileHandle file, const std::string& path,
             std::uint64_t offset) override;
  Error Write(platform::FileHandle, const std::string&, const char*,
              std::size_t) override {
    return Error();
  }
  Error Close(platform::FileHandle, const std::string&,
              std::string_view) override {
    return Error();
  }

 private:
  struct Node {
    bool dir = false;
  };
  // The node of the directory that holds `rel`'s last element, which
  // exists; `elem` is set to that element.
  std::uint32_t parentOf(const std::string& rel, std::string_view& elem);
  // The key of `elem` in the directory `parent`: the parent's number, then
  // the element as the file system compares it.
  void keyOf(std::uint32_t parent, std::string_view elem,
             std::string& key) const;
  // The node `elem` in `parent`; kNoNode when there is none. `key` is
  // room for its key.
  std::uint32_t child(std::uint32_t parent, std::string_view elem,
                      std::string& key) const;
  // The node `elem` in `parent`, made as a directory or a file when there
  // is none (`made`).
  std::uint32_t place(std::uint32_t parent, std::string_view elem, bool dir,
                      bool& made);
  // Where `rel` stands, for the operation `op` ("mkdir", "open"): the node
  // of its directory as `parent` and its last element as `elem`. Fails as
  // the system would when the directory is missing or a file, or when the
  // name is too long; a name that is there passed the same test, so that
  // a name found is never too long.
  Error lookUp(const char* op, const std::string& rel, const std::string& path,
               std::uint32_t& parent, std::string_view& elem);

  Node& node(std::uint32_t number) {
    if (number == 0) return root_;
    return names_.At(number - 1);
  }

  pathrules::Flavour flavour_;
  // The target (node 0), and the nodes below it (node n is name n - 1),
  // by their parent's number and their last element as the file system
  // compares it.
  Node root_{true};
  NameTable<Node> names_;
  // The last directory looked up, and its node; room for a key.
  std::string lastDir_;
  std::uint32_t lastNode_ = 0;
  std::string key_;
};

}  // namespace tarnwick
