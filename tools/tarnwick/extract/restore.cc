#include "tarnwick/extract/restore.h"

#include <cstring>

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
  return Failure(kind, std::move(head), std::move(err));
}

// The key of the directory `elem` in the directory `parent` (dirs_).
std::string dirKey(std::uint32_t parent, std::string_view elem) {
  std::string key(sizeof parent, '\0');
  std::memcpy(key.data(), &parent, sizeof parent);
  return key.append(elem);
}

}  // namespace

Restore::Restore(Target& target, pathrules::Flavour flavour, std::string dir,
                 std::optional<platform::FileId> archive)
    : target_(target),
      flavour_(flavour),
      dir_(dir),
      archive_(archive),
      files_(flavour, std::move(dir), kExpectedFiles) {}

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
Error Restore::mkdirAll(std::string_view rel) {
  if (rel == "." || rel == lastDir_) return Error();
  char separator = pathrules::Separator(flavour_);
  std::uint32_t parent = 0;
  for (std::size_t begin = 0;;) {
    std::size_t end = rel.find(separator, begin);
    if (end == std::string::npos) end = rel.size();
    std::string key = dirKey(parent, rel.substr(begin, end - begin));
    auto known = dirs_.find(key);
    if (known != dirs_.end()) {
      parent = known->second;
    } else {
      std::string prefix(rel.substr(0, end));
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
  std::uint32_t seen = files_.FindId(opened.id);
  if (seen != kNone) {
    kind = Failure::Kind::kSameFile;
    return Error::New(reasons::kSameFileAs + std::string(files_.Key(seen)));
  }
  if (opened.links <= 1) return target_.Truncate(opened.handle, path);
  target_.Release(opened.handle);
  opened.handle = -1;
  return target_.Replace(rel, path, opened);
}

// Opens the file of a chunk path seen for the first time, the key `rel`
// (`key` its hash), and adds it to the table as `number`. What the file
// is comes from its handle, so that no later name reaches it, whatever
// happens to the names on disk meanwhile.
Failure Restore::openNew(std::string_view chunkPath, const std::string& rel,
                         const NameKey& key, std::size_t spot,
                         const pathrules::Refusal* judged, std::uint32_t& number) {
  using Stage = pathrules::Refusal::Stage;
  pathrules::Refusal refusal;
  if (judged != nullptr) {
    refusal = *judged;
  } else {
    refusal = pathrules::RefusePath(flavour_, chunkPath, rel);
    if (!refusal) taken_.Take(flavour_, chunkPath, rel);
  }
  // A path that is taken joins as its key (FileTable::Add), which below
  // "." is the path itself. One that is refused is named as it is spelt.
  std::string joined;
  if (refusal) {
    joined = pathrules::Join(flavour_, dir_, chunkPath);
  } else if (dir_ != ".") {
    joined = pathrules::Join(flavour_, dir_, rel);
  }
  const std::string& path = refusal || dir_ != "." ? joined : rel;
  // The head of a failure's message, made when one comes.
  auto openHead = [&path] { return heads::kOpenFile + path + " "; };
  switch (refusal.stage) {
    case Stage::kNone:
      break;
    case Stage::kPath:
      return failed(Failure::Kind::kRefused, openHead(),
                    Error::New(refusal.reason));
    case Stage::kDirectory:
      return failed(Failure::Kind::kRefused, heads::kMkdirAll + path + " ",
                    Error::Path(heads::kMkdir,
                                pathrules::Join(flavour_, dir_,
                                                rel.substr(0, refusal.directory)),
                                refusal.reason));
    case Stage::kFile:
      return failed(Failure::Kind::kRefused, openHead(),
                    Error::Path(heads::kOpen, path, refusal.reason));
  }
  if (Error err = mkdirAll(pathrules::DirOfClean(flavour_, rel))) {
    return failed(Failure::Kind::kMakeDir, heads::kMkdirAll + path + " ", err);
  }
  files::OpenedFile opened;
  if (Error err = target_.Open(rel, path, opened)) {
    return failed(Failure::Kind::kOpen, openHead(), err);
  }
  Error err;
  Failure::Kind kind = Failure::Kind::kOpen;
  if (!opened.created) err = claimExisting(rel, path, opened, kind);
  // A file that replaced an existing one is made by the run too: it is
  // told apart by its own handle like every other file the run made.
  if (!err && opened.created && !target_.IdentifyMade(opened.handle, opened.id)) {
    err = Error::Path(heads::kOpen, path, reasons::kCannotTellFile);
  }
  if (err) {
    if (opened.handle != -1) target_.Release(opened.handle);
    return failed(kind, openHead(), err);
  }
  number = files_.Add(key, spot, path, opened.id, opened.handle);
  ++open_;
  return Failure();
}

Failure Restore::Admit(std::string_view chunkPath, std::uint32_t& file,
                       bool& fresh) {
  fresh = false;
  // A path in the directory of the path taken last is cleaned and judged
  // by its name alone.
  pathrules::Refusal refusal;
  bool judged = taken_.Judge(flavour_, chunkPath, rel_, refusal);
  if (!judged) pathrules::CleanInto(flavour_, chunkPath, rel_);
  NameKey key(rel_);
  std::size_t spot = 0;
  std::uint32_t number = files_.Find(key, spot);
  if (number == kNone) {
    if (Failure f = openNew(chunkPath, rel_, key, spot, judged ? &refusal : nullptr,
                            number)) {
      return f;
    }
    fresh = true;
  }
  file = number;
  return Failure();
}

Failure Restore::Place(std::uint32_t file, std::uint64_t offset,
                       std::uint64_t length) {
  FileTable::OpenFile* f = files_.OpenOf(file);
  if (f == nullptr) {
    if (length == 0) return Failure();
    return failed(Failure::Kind::kAfterEnd, heads::kUnpackageXb,
                  Error::Path(heads::kWrite, files_.Path(file),
                              reasons::kFileAlreadyClosed));
  }
  if (offset != f->position) {
    if (Error err = target_.Seek(f->handle, f->path, offset)) {
      return failed(Failure::Kind::kWrite, heads::kUnpackageXb, err);
    }
    f->position = offset;
  }
  return Failure();
}

// REQUIRES: Place of the same payload passed, for a file that is open.
Failure Restore::Write(std::uint32_t file, std::string_view piece) {
  FileTable::OpenFile* f = files_.OpenOf(file);
  if (Error err = target_.Write(f->handle, f->path, piece.data(), piece.size())) {
    return failed(Failure::Kind::kWrite, heads::kUnpackageXb, err);
  }
  f->position += piece.size();
  return Failure();
}

Failure Restore::Verify(std::uint32_t crc, std::uint32_t checksum) {
  if (crc == checksum) return Failure();
  return failed(Failure::Kind::kChecksum, heads::kCrc32HashSum,
                Error::New(reasons::kChecksumMismatch));
}

Failure Restore::End(std::uint32_t file) {
  FileTable::OpenFile* f = files_.OpenOf(file);
  if (f == nullptr) return Failure();
  Error err = target_.Close(f->handle, f->path, files_.Key(file));
  files_.Close(file);
  --open_;
  if (err) return failed(Failure::Kind::kWrite, heads::kUnpackageXb, err);
  return Failure();
}

// A stream that ends cleanly while files still wait for their end chunks
// stopped in the middle of them (a writer that died, an archive cut after
// a payload): the run fails, naming the first few by their file paths.
// What they hold stays. A stream cut between two files' chunks looks
// complete, and succeeds.
Failure Restore::Unfinished() const {
  std::vector<std::uint32_t> open = files_.OpenNumbers();
  std::size_t count = open.size();
  if (count == 0) return Failure();
  std::string names;
  for (std::size_t i = 0; i < count && i < kNamedUnfinished; ++i) {
    names += (i == 0 ? "" : ", ") + files_.Path(open[i]);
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
