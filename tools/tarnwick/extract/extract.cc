#include "tarnwick/extract/extract.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "tarnwick/checksum/crc32.h"
#include "tarnwick/files/below.h"
#include "tarnwick/files/io.h"
#include "tarnwick/index/flat_index.h"
#include "tarnwick/extract/mkdir_all.h"
#include "tarnwick/messages/heads.h"
#include "tarnwick/messages/reasons.h"
#include "tarnwick/messages/sink.h"
#include "tarnwick/pathrules/hostpath.h"
#include "tarnwick/platform/platform.h"
#include "tarnwick/text/terminal_text.h"

namespace tarnwick {
namespace {

// Room that the index of open files takes at the start, in files: as many
// as a small archive holds, so that most runs never grow it.
constexpr std::size_t kExpectedFiles = 4096;
// Room that the table itself reserves at the start, in files. Memory that
// is reserved but not yet filled is no part of what the process holds, so
// this is larger: a table that grows holds its old and its new storage for
// a moment.
constexpr std::size_t kReservedFiles = 65536;
// Files named in the message about files without an end chunk; the rest
// are counted.
constexpr std::size_t kNamedUnfinished = 3;

struct FileEntry {
  std::string key;   // the cleaned chunk path that names it
  std::string path;  // the file path it was opened under
  platform::FileHandle handle = 0;
  bool closed = false;
  // The write position; a payload that continues where the last one ended
  // needs no seek.
  std::uint64_t position = 0;
};

struct FileIdHash {
  std::size_t operator()(const platform::FileId& id) const {
    return std::hash<std::uint64_t>()((id.indexHigh * 31 + id.index) * 31 +
                                      id.volume);
  }
};

// What one extraction holds: the target, its open files, the directories
// it knows to exist and the files it has opened, by what they are.
struct Extraction {
  const std::string& dir;
  MessageSink& messages;
  platform::TargetDir target;
  // The files in the order of their first chunks, found by their keys
  // (cleaned chunk paths) through `fileIndex`, so that spellings of one
  // path share one open file instead of emptying it again.
  std::vector<FileEntry> files;
  FlatIndex fileIndex{kExpectedFiles};
  // Relative directories made or found below the target.
  std::unordered_set<std::string> dirs;
  // The files opened so far, by what their handles say they are, and the
  // entry of `files` that first named each, so that no other name reaches
  // them again. Files the run made wait in `made` until an existing file
  // is opened: only such a file can be one of them under another name, so
  // a restore into an empty target builds no index.
  std::unordered_map<platform::FileId, std::uint32_t, FileIdHash> ids;
  std::vector<std::pair<platform::FileId, std::uint32_t>> made;
  // The archive being read, when it is a file that could stand below the
  // target.
  std::optional<platform::FileId> archive;
  // The entry of the last chunk's file and its chunk path as the stream
  // spelled it: chunks of one file mostly come one after the other.
  std::uint32_t last = FlatIndex::kNone;
  std::string lastPath;

  Extraction(const std::string& targetDir, MessageSink& sink)
      : dir(targetDir), messages(sink) {
    files.reserve(kReservedFiles);
  }
  Extraction(const Extraction&) = delete;
  Extraction& operator=(const Extraction&) = delete;
  ~Extraction() { platform::CloseTargetDir(target); }

  // Reports the message of a failure, `head` followed by the error's
  // text, and hands the error back. Names in the message come from the
  // archive and the command line: their control characters are escaped.
  Error report(std::string head, const Error& err) {
    messages.Report(EscapeControls(head.append(err.Text())));
    return err;
  }
};

// Whether the existing file `id` is the archive being read. When the
// archive's handle told no volume, its file id decides alone: a file of
// another volume that happens to share the id is refused as the archive,
// which costs a failed run, where comparing volumes would let the archive
// be emptied.
bool isArchive(const Extraction& x, const platform::FileId& id) {
  if (!x.archive) return false;
  if (x.archive->volumeKnown) return id == *x.archive;
  return id.index == x.archive->index && id.indexHigh == x.archive->indexHigh;
}

// The system would cut a path short at a zero byte: a chunk path holding
// one is refused before the system sees it, as the directory that holds
// the byte (`op` "mkdir") or as the file ("open"). Error: "<op> <path>:
// invalid argument", for `rel` below the target, reached as `path`.
Error refuseZeroByte(const char* op, const std::string& rel,
                     const std::string& path) {
  if (rel.find('\0') == std::string::npos) return Error();
  return Error::Path(op, path, reasons::kInvalidArgument);
}

// Creates the directory `rel` below the target and every missing parent,
// each through the target, so that no link carries it outside.
Error mkdirAllBelow(Extraction& x, const std::string& rel) {
  if (rel == "." || x.dirs.count(rel) != 0) return Error();
  for (std::size_t end = rel.find(hostpath::kSeparator);;
       end = rel.find(hostpath::kSeparator, end + 1)) {
    std::string prefix = rel.substr(0, end);
    if (x.dirs.count(prefix) == 0) {
      std::string path = hostpath::Join(x.dir, prefix);
      if (Error err = refuseZeroByte(heads::kMkdir, prefix, path)) return err;
      if (Error err = files::MkdirBelow(x.target, prefix, path)) return err;
      x.dirs.insert(std::move(prefix));
    }
    if (end == std::string::npos) return Error();
  }
}

// Readies the existing file that `opened` holds for the chunk path `rel`:
// refused when the run has reached it already by another name or reads
// it as the archive; else emptied, or, when it has other names, replaced
// by a new file, so that those names keep their bytes. A handle that is
// closed on the way is left as -1.
Error claimExisting(Extraction& x, const std::string& rel,
                    const std::string& path, files::OpenedFile& opened) {
  if (isArchive(x, opened.id)) return Error::New(reasons::kArchiveBeingRead);
  for (const auto& [id, key] : x.made) x.ids.insert_or_assign(id, key);
  x.made.clear();
  auto seen = x.ids.find(opened.id);
  if (seen != x.ids.end()) {
    return Error::New(reasons::kSameFileAs + x.files[seen->second].key);
  }
  if (opened.links <= 1) return files::Truncate(opened.handle, path);
  files::Release(opened.handle);
  opened.handle = -1;
  return files::ReplaceBelow(x.target, rel, path, opened);
}

// Opens the file of a chunk path seen for the first time, to become the
// entry `number` of the table; its key is set. What the file is comes from
// its handle, so that no later name reaches it, whatever happens to the
// names on disk meanwhile.
Error openNew(Extraction& x, std::string_view chunkPath, std::uint32_t number,
              FileEntry& file) {
  const std::string& rel = file.key;
  file.path = hostpath::Join(x.dir, chunkPath);
  std::string_view refused = hostpath::NonLocalReason(chunkPath);
  if (!refused.empty()) {
    return x.report(heads::kOpenFile + file.path + " ", Error::New(refused));
  }
  if (Error err = mkdirAllBelow(x, hostpath::Dir(rel))) {
    return x.report(heads::kMkdirAll + file.path + " ", err);
  }
  files::OpenedFile opened;
  if (Error err = refuseZeroByte(heads::kOpen, rel, file.path)) {
    return x.report(heads::kOpenFile + file.path + " ", err);
  }
  if (Error err = files::OpenForWriting(x.target, rel, file.path, opened)) {
    return x.report(heads::kOpenFile + file.path + " ", err);
  }
  Error err;
  if (!opened.created) err = claimExisting(x, rel, file.path, opened);
  // A file that replaced an existing one is made by the run too: it is
  // told apart by its own handle like every other file the run made.
  if (!err && opened.created && !platform::IdentifyMade(x.target, opened.handle, opened.id)) {
    err = Error::Path(heads::kOpen, file.path, reasons::kCannotTellFile);
  }
  if (err) {
    if (opened.handle != -1) files::Release(opened.handle);
    return x.report(heads::kOpenFile + file.path + " ", err);
  }
  file.handle = opened.handle;
  if (opened.created) {
    x.made.emplace_back(opened.id, number);
  } else {
    x.ids.emplace(opened.id, number);
  }
  return Error();
}

// The open file for a chunk path, opened on its first sight; null, with
// `err` set, when it cannot be opened.
FileEntry* findOrOpen(Extraction& x, const std::string& chunkPath, Error& err) {
  if (x.last != FlatIndex::kNone && chunkPath == x.lastPath) {
    return &x.files[x.last];
  }
  std::string key = hostpath::Clean(chunkPath);
  std::uint64_t hash = std::hash<std::string_view>()(key);
  std::uint32_t number = x.fileIndex.Find(
      hash, [&](std::uint32_t n) { return x.files[n].key == key; });
  if (number == FlatIndex::kNone) {
    number = static_cast<std::uint32_t>(x.files.size());
    FileEntry file;
    file.key = std::move(key);
    if ((err = openNew(x, chunkPath, number, file))) return nullptr;
    x.files.push_back(std::move(file));
    x.fileIndex.Add(hash, number);
  }
  x.last = number;
  x.lastPath = chunkPath;
  return &x.files[number];
}

// Between pieces the reader's source takes in what its input holds, so
// that a pipe's writer is not held up while the payload is written.
Error writePayload(Extraction& x, XbReader& reader, Chunk& chunk,
                   FileEntry& file) {
  if (!file.closed && chunk.PayOffset != file.position) {
    if (Error err = files::Seek(file.handle, file.path, chunk.PayOffset)) {
      return x.report(heads::kUnpackageXb, err);
    }
    file.position = chunk.PayOffset;
  }
  std::uint32_t crc = 0;
  for (std::string_view piece = chunk.Read(kWritePiece); !piece.empty();
       piece = chunk.Read(kWritePiece)) {
    crc = Crc32Update(crc, piece.data(), piece.size());
    Error err = file.closed ? Error::Path(heads::kWrite, file.path,
                                          reasons::kFileAlreadyClosed)
                            : files::Write(file.handle, file.path,
                                              piece.data(), piece.size());
    if (err) return x.report(heads::kUnpackageXb, err);
    file.position += piece.size();
    reader.ReadAhead();
  }
  if (crc != chunk.Checksum) {
    return x.report(heads::kCrc32HashSum,
                    Error::New(reasons::kChecksumMismatch));
  }
  return Error();
}

// A stream that ends cleanly while files still wait for their end chunks
// stopped in the middle of them (a writer that died, an archive cut after
// a payload): the run fails, naming the first few by their file paths.
// What they hold stays. A stream cut between two files' chunks looks
// complete, and succeeds.
Error unfinished(Extraction& x) {
  std::size_t count = 0;
  std::string names;
  for (const FileEntry& file : x.files) {
    if (file.closed) continue;
    if (count < kNamedUnfinished) names += (count == 0 ? "" : ", ") + file.path;
    ++count;
  }
  if (count == 0) return Error();
  std::string text = std::to_string(count) + reasons::kWithoutEndChunk + names;
  if (count > kNamedUnfinished) {
    text += reasons::kAnd + std::to_string(count - kNamedUnfinished) +
            reasons::kMore;
  }
  return x.report(heads::kUnfinishedFiles, Error::New(text));
}

}  // namespace

Error UnStreamToDir(XbReader& reader, const std::string& dir,
                    MessageSink& messages, const platform::FileId* archive) {
  Extraction x(dir, messages);
  if (Error err = MkdirAll(dir)) {
    return x.report(heads::kMkdirAll + dir + " ", err);
  }
  if (archive != nullptr) x.archive = *archive;
  if (Error err = files::OpenTarget(dir, x.target)) {
    return x.report(heads::kMkdirAll + dir + " ", err);
  }
  // One chunk for the whole run: each Next reuses the path and payload
  // storage of the chunk before, which grow to the largest and stay.
  Chunk chunk;
  for (;;) {
    Error err = reader.Next(chunk);
    if (err.IsEndOfStream()) return unfinished(x);
    if (err) return x.report(heads::kGetNextChunk, err);

    FileEntry* file = findOrOpen(x, chunk.Path, err);
    if (file == nullptr) return err;
    if (chunk.Type == ChunkTypeEnd) {
      if (file->closed) continue;
      file->closed = true;
      Error close = files::Close(file->handle, file->path);
      platform::ClosedBelow(x.target, file->key);
      if (close) return x.report(heads::kUnpackageXb, close);
      continue;
    }
    if (Error write = writePayload(x, reader, chunk, *file)) return write;
  }
}

}  // namespace tarnwick
