/*
 * Keeps a tree of names in one flat table, so that Restore can run against it as it would against
 * a disk. MakeDir and Open both go through lookUp, which walks to the parent directory and tests
 * the name's length, and then through place, which finds or adds the last element. Node numbers
 * serve as parent links, file handles and file identities alike, which works because nodes are
 * never removed or renumbered.
 */
#include "tarnwick/extract/model_target.h"

#include <cstdint>
#include <cstring>

#include "tarnwick/files/io.h"
#include "tarnwick/messages/heads.h"
#include "tarnwick/messages/reasons.h"
#include "tarnwick/pathrules/names.h"
#include "tarnwick/pathrules/rules.h"

namespace tarnwick {
namespace {

constexpr std::uint32_t kNoNode = UINT32_MAX;

// What each system says of a file where a directory is to be made.
std::string_view notADirectory(pathrules::Flavour flavour) {
  return flavour == pathrules::Flavour::kWindows
             ? reasons::kPathNotFoundWindows
             : reasons::kNotADirectoryLinux;
}

}  // namespace

ModelTarget::ModelTarget(pathrules::Flavour flavour) : flavour_(flavour) {}

void ModelTarget::keyOf(std::uint32_t parent, std::string_view elem,
                        std::string& key) const {
  // The parent's number goes in as raw bytes of fixed width, so no element, whatever its bytes,
  // can run into it and make two different pairs share a key.
  char number[sizeof parent];
  std::memcpy(number, &parent, sizeof parent);
  key.assign(number, sizeof number);
  pathrules::AppendNameOnDisk(flavour_, elem, key);
}

std::uint32_t ModelTarget::child(std::uint32_t parent, std::string_view elem,
                                 std::string& key) const {
  keyOf(parent, elem, key);
  std::uint32_t found = names_.Find(NameKey(key));
  // A miss is told apart before 1 is added, since node 0 is the target itself and name n is node n
  // + 1.
  return found == NameTable<Node>::kNone ? kNoNode : found + 1;
}

std::uint32_t ModelTarget::place(std::uint32_t parent, std::string_view elem,
                                 bool dir, bool& made) {
  keyOf(parent, elem, key_);
  std::size_t before = names_.size();
  std::uint32_t number = names_.Insert(NameKey(key_)) + 1;
  made = names_.size() > before;
  // Only a new node takes its type from the caller; one that was there keeps its own, which
  // MakeDir and Open then test.
  if (made) node(number).dir = dir;
  return number;
}

std::uint32_t ModelTarget::parentOf(const std::string& rel,
                                    std::string_view& elem) {
  char separator = pathrules::Separator(flavour_);
  std::size_t last = rel.rfind(separator);
  if (last == std::string::npos) {
    elem = rel;
    return 0;
  }
  elem = std::string_view(rel).substr(last + 1);
  std::string_view dir = std::string_view(rel).substr(0, last);
  if (dir == lastDir_) return lastNode_;
  // Most directories are the last one, or one below it.
  std::uint32_t at = 0;
  std::size_t begin = 0;
  // The separator test keeps "a/bc" from passing as something below "a/b". With "a/b" remembered,
  // "a/b/c" starts at offset 4 and looks up only "c".
  if (!lastDir_.empty() && dir.size() > lastDir_.size() &&
      dir.substr(0, lastDir_.size()) == lastDir_ &&
      dir[lastDir_.size()] == separator) {
    at = lastNode_;
    begin = lastDir_.size() + 1;
  }
  while (at != kNoNode && begin <= dir.size()) {
    std::size_t end = dir.find(separator, begin);
    if (end == std::string_view::npos) end = dir.size();
    at = child(at, dir.substr(begin, end - begin), key_);
    begin = end + 1;
  }
  // A failed walk leaves the remembered directory as it was. The node kept may be a file, so
  // lookUp still tests its type.
  if (at != kNoNode) {
    lastDir_.assign(dir);
    lastNode_ = at;
  }
  return at;
}

Error ModelTarget::lookUp(const char* op, const std::string& rel,
                          const std::string& path, std::uint32_t& parent,
                          std::string_view& elem) {
  parent = parentOf(rel, elem);
  if (parent == kNoNode || !node(parent).dir) {
    return Error::Path(op, path, notADirectory(flavour_));
  }
  std::string_view tooLong = pathrules::ElementLengthReason(flavour_, elem);
  if (tooLong.empty()) tooLong = pathrules::PathLengthReason(flavour_, rel);
  if (!tooLong.empty()) return Error::Path(op, path, tooLong);
  return Error();
}

Error ModelTarget::MakeDir(const std::string& rel, const std::string& path) {
  std::uint32_t parent = 0;
  std::string_view elem;
  if (Error err = lookUp(heads::kMkdir, rel, path, parent, elem)) return err;
  bool made = false;
  std::uint32_t found = place(parent, elem, true, made);
  if (made || node(found).dir) return Error();
  return Error::Path(heads::kMkdir, path, notADirectory(flavour_));
}

Error ModelTarget::Open(const std::string& rel, const std::string& path,
                        files::OpenedFile& file) {
  file = files::OpenedFile();
  std::uint32_t parent = 0;
  std::string_view elem;
  if (Error err = lookUp(heads::kOpen, rel, path, parent, elem)) return err;
  bool made = false;
  std::uint32_t found = place(parent, elem, false, made);
  if (!made && node(found).dir) {
    return Error::Path(heads::kOpen, path, reasons::kIsADirectory);
  }
  file.handle = found;
  file.created = made;
  // The same number that IdentifyMade gives the file when it is new. On Windows, opening "a" after
  // "A" finds the node of "A", and Restore then refuses it as a file already reached.
  if (!made) file.id.index = found;
  return Error();
}

bool ModelTarget::IdentifyMade(platform::FileHandle file, platform::FileId& id) {
  id = platform::FileId();
  id.index = static_cast<std::uint64_t>(file);
  return true;
}

Error ModelTarget::Replace(const std::string&, const std::string&,
                           files::OpenedFile& file) {
  // Every file of the model has one name.
  file.created = true;
  return Error();
}

Error ModelTarget::Seek(platform::FileHandle, const std::string& path,
                        std::uint64_t offset) {
  return files::PositionError(path, offset);
}

}  // namespace tarnwick
