#include "tarnwick/extract/restore.h"

#include <cstring>
#include <functional>

#include "tarnwick/messages/heads.h"
#include "tarnwick/messages/reasons.h"
#include "tarnwick/pathrules/refusal.h"
#include "tarnwick/pathrules/rules.h"

namespace tarnwick {
namespace {

// Room that the index of files takes at the start: as many as a small
// archive holds, so that most runs never grow it.
constexpr std::size_t kExpectedFiles = 4096;
// Files named in the message about files without an end chunk; the rest
// are counted.
constexpr std::size_t kNamedUnfinished = 3;

Failure failed(Failure::Kind kind, std::string head, Error err) {
  return Failure{kind, std::move(head), std::move(err)};
}

// The key of the directory `elem` in the directory `parent` (dirs_).
std::string dirKey(std::uint32_t parent, std::string_view elem) {
  std::string key(sizeof parent, '\0');
  std::memcpy(key.data(), &parent, sizeof parent);
  return key.append(elem);
}

}  // namespace

std::size_t Restore::FileIdHash::operator()(const platform::FileId& id) const {
  return std::hash<std::uint64_t>()((id.indexHigh * 31 + id.index) * 31 +
                                    id.volume);
}

Restore::Restore(Target& target, pathrules::Flavour flavour, std::string dir,
                 std::optional<platform::FileId> archive)
    : target_(target),
      flavour_(flavour),
      dir_(std::move(dir)),
      archive_(archive),
      index_(kExpectedFiles) {}

// Whether the existing file `id` is the archive being read. When the
// archive's handle told no volume, its file id decides alone: a file of
// another volume that happens to share the id is refused as the archive,
// which costs a failed run, where comparing volumes would let the archive
// be emptied.
bool Restore::isArchive(const platform::FileId& id) const {
  if (!archive_) return false;
  if (archive_->volumeKnown) return id == *archive_;
  return id.index == archive_->index && id.indexHigh == archive_->indexHigh;
}

// Creates the directory `rel` below the target and every missing parent,
// each through the target, so that no link carries it outside.
Error Restore::mkdirAll(const std::string& rel) {
  if (rel == "." || rel == lastDir_) return Error();
  char separator = pathrules::Separator(flavour_);
  std::uint32_t parent = 0;
  for (std::size_t begin = 0;;) {
    std::size_t end = rel.find(separator, begin);
    if (end == std::string::npos) end = rel.size();
    std::string key =
        dirKey(parent, std::string_view(rel).substr(begin, end - begin));
    auto known = dirs_.find(key);
    if (known != dirs_.end()) {
      parent = known->second;
    } else {
      std::string prefix = rel.substr(0, end);
      if (Error err = target_.MakeDir(
              prefix, pathrules::Join(flavour_, dir_, prefix))) {
        return err;
      }
      auto number = static_cast<std::uint32_t>(dirs_.size() + 1);
      dirs_.emplace(std::move(key), number);
      parent = number;
    }
    if (end == rel.size()) break;
    begin = end + 1;
  }
  lastDir_ = rel;
  return Error();
}

// Readies the existing file that `opened` holds for `rel`: refused when
// the run has reached it already by another name or reads it as the
// archive; else emptied, or, when it has other names, replaced by a new
// file, so that those names keep their bytes. A handle that is closed on
// the way is left as -1. `kind` becomes kSameFile for a file reached
// before.
Error Restore::claimExisting(const std::string& rel, const std::string& path,
                             files::OpenedFile& opened, Failure::Kind& kind) {
  if (isArchive(opened.id)) {
    kind = Failure::Kind::kSameFile;
    return Error::New(reasons::kArchiveBeingRead);
  }
  for (const auto& [id, key] : made_) ids_.insert_or_assign(id, key);
  made_.clear();
  auto seen = ids_.find(opened.id);
  if (seen != ids_.end()) {
    kind = Failure::Kind::kSameFile;
    return Error::New(reasons::kSameFileAs + files_[seen->second].key);
  }
  if (opened.links <= 1) return target_.Truncate(opened.handle, path);
  target_.Release(opened.handle);
  opened.handle = -1;
  return target_.Replace(rel, path, opened);
}

// Opens the file of a chunk path seen for the first time, to become the
// file `number`; its key is set. What the file is comes from its handle,
// so that no later name reaches it, whatever happens to the names on disk
// meanwhile.
Failure Restore::openNew(std::string_view chunkPath, std::uint32_t number,
                         FileEntry& file) {
  const std::string& rel = file.key;
  file.path = pathrules::Join(flavour_, dir_, chunkPath);
  std::string openHead = heads::kOpenFile + file.path + " ";
  using Stage = pathrules::Refusal::Stage;
  pathrules::Refusal refusal = pathrules::RefusePath(flavour_, chunkPath, rel);
  switch (refusal.stage) {
    case Stage::kNone:
      break;
    case Stage::kPath:
      return failed(Failure::Kind::kRefused, openHead,
                    Error::New(refusal.reason));
    case Stage::kDirectory:
      return failed(Failure::Kind::kRefused,
                    heads::kMkdirAll + file.path + " ",
                    Error::Path(heads::kMkdir,
                                pathrules::Join(flavour_, dir_,
                                                rel.substr(0, refusal.directory)),
                                refusal.reason));
    case Stage::kFile:
      return failed(Failure::Kind::kRefused, openHead,
                    Error::Path(heads::kOpen, file.path, refusal.reason));
  }
  if (Error err = mkdirAll(pathrules::Dir(flavour_, rel))) {
    return failed(Failure::Kind::kMakeDir, heads::kMkdirAll + file.path + " ",
                  err);
  }
  files::OpenedFile opened;
  if (Error err = target_.Open(rel, file.path, opened)) {
    return failed(Failure::Kind::kOpen, openHead, err);
  }
  Error err;
  Failure::Kind kind = Failure::Kind::kOpen;
  if (!opened.created) err = claimExisting(rel, file.path, opened, kind);
  // A file that replaced an existing one is made by the run too: it is
  // told apart by its own handle like every other file the run made.
  if (!err && opened.created && !target_.IdentifyMade(opened.handle, opened.id)) {
    err = Error::Path(heads::kOpen, file.path, reasons::kCannotTellFile);
  }
  if (err) {
    if (opened.handle != -1) target_.Release(opened.handle);
    return failed(kind, openHead, err);
  }
  file.handle = opened.handle;
  if (opened.created) {
    made_.emplace_back(opened.id, number);
  } else {
    ids_.emplace(opened.id, number);
  }
  return Failure();
}

Failure Restore::Admit(std::string_view chunkPath, std::uint32_t& file,
                       bool& fresh) {
  fresh = false;
  if (last_ != kNone && chunkPath == lastPath_) {
    file = last_;
    return Failure();
  }
  std::string key = pathrules::Clean(flavour_, chunkPath);
  std::uint64_t hash = std::hash<std::string_view>()(key);
  std::uint32_t number =
      index_.Find(hash, [&](std::uint32_t n) { return files_[n].key == key; });
  if (number == kNone) {
    number = static_cast<std::uint32_t>(files_.size());
    FileEntry entry;
    entry.key = std::move(key);
    if (Failure f = openNew(chunkPath, number, entry)) return f;
    files_.push_back(std::move(entry));
    index_.Add(hash, number);
    ++open_;
    fresh = true;
  }
  last_ = number;
  lastPath_ = chunkPath;
  file = number;
  return Failure();
}

Failure Restore::Place(std::uint32_t file, std::uint64_t offset,
                       std::uint64_t length) {
  FileEntry& f = files_[file];
  if (f.closed) {
    if (length == 0) return Failure();
    return failed(Failure::Kind::kAfterEnd, heads::kUnpackageXb,
                  Error::Path(heads::kWrite, f.path, reasons::kFileAlreadyClosed));
  }
  if (offset != f.position) {
    if (Error err = target_.Seek(f.handle, f.path, offset)) {
      return failed(Failure::Kind::kWrite, heads::kUnpackageXb, err);
    }
    f.position = offset;
  }
  return Failure();
}

Failure Restore::Write(std::uint32_t file, std::string_view piece) {
  FileEntry& f = files_[file];
  if (Error err = target_.Write(f.handle, f.path, piece.data(), piece.size())) {
    return failed(Failure::Kind::kWrite, heads::kUnpackageXb, err);
  }
  f.position += piece.size();
  return Failure();
}

Failure Restore::Verify(std::uint32_t crc, std::uint32_t checksum) {
  if (crc == checksum) return Failure();
  return failed(Failure::Kind::kChecksum, heads::kCrc32HashSum,
                Error::New(reasons::kChecksumMismatch));
}

Failure Restore::End(std::uint32_t file) {
  FileEntry& f = files_[file];
  if (f.closed) return Failure();
  f.closed = true;
  --open_;
  if (Error err = target_.Close(f.handle, f.path, f.key)) {
    return failed(Failure::Kind::kWrite, heads::kUnpackageXb, err);
  }
  return Failure();
}

std::vector<std::uint32_t> Restore::OpenFiles() const {
  std::vector<std::uint32_t> open;
  for (std::uint32_t n = 0; n < files_.size(); ++n) {
    if (!files_[n].closed) open.push_back(n);
  }
  return open;
}

// A stream that ends cleanly while files still wait for their end chunks
// stopped in the middle of them (a writer that died, an archive cut after
// a payload): the run fails, naming the first few by their file paths.
// What they hold stays. A stream cut between two files' chunks looks
// complete, and succeeds.
Failure Restore::Unfinished() const {
  if (open_ == 0) return Failure();
  std::size_t count = 0;
  std::string names;
  for (const FileEntry& file : files_) {
    if (file.closed) continue;
    if (count < kNamedUnfinished) names += (count == 0 ? "" : ", ") + file.path;
    ++count;
  }
  std::string text = std::to_string(count) + reasons::kWithoutEndChunk + names;
  if (count > kNamedUnfinished) {
    text += reasons::kAnd + std::to_string(count - kNamedUnfinished) +
            reasons::kMore;
  }
  return failed(Failure::Kind::kUnfinished, heads::kUnfinishedFiles,
                Error::New(text));
}

}  // namespace tarnwick
