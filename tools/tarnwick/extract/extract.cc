#include "tarnwick/extract/extract.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "tarnwick/checksum/crc32.h"
#include "tarnwick/files/below.h"
#include "tarnwick/files/io.h"
#include "tarnwick/extract/file_table.h"
#include "tarnwick/extract/mkdir_all.h"
#include "tarnwick/index/name_table.h"
#include "tarnwick/messages/heads.h"
#include "tarnwick/messages/reasons.h"
#include "tarnwick/messages/sink.h"
#include "tarnwick/pathrules/hostpath.h"
#include "tarnwick/platform/platform.h"
#include "tarnwick/text/terminal_text.h"

namespace tarnwick {
namespace {

// Room that the index of the files takes at the start, in files: as many
// as a small archive holds, so that most runs never grow it.
constexpr std::size_t kExpectedFiles = 4096;
// Files named in the message about files without an end chunk; the rest
// are counted.
constexpr std::size_t kNamedUnfinished = 3;

// What one extraction holds: the target, its open files, the directories
// it knows to exist and the files it has opened, by what they are.
struct Extraction {
  const std::string& dir;
  MessageSink& messages;
  platform::TargetDir target;
  // The files in the order of their first chunks, found by their keys
  // (cleaned chunk paths), so that spellings of one path share one open
  // file instead of emptying it again; and by what their handles say they
  // are, so that no other name reaches them again. Only an existing file
  // that is opened can be one of them under another name, so it alone
  // asks, and a restore into an empty target builds no index of them.
  FileTable files;
  // Relative directories made or found below the target.
  std::unordered_set<std::string> dirs;
  // The archive being read, when it is a file that could stand below the
  // target.
  std::optional<platform::FileId> archive;
  // The entry of the last chunk's file and its chunk path as the stream
  // spelled it: chunks of one file mostly come one after the other.
  std::uint32_t last = FileTable::kNone;
  std::string lastPath;

  Extraction(const std::string& targetDir, MessageSink& sink)
      : dir(targetDir), messages(sink), files(targetDir, kExpectedFiles) {}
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
  std::uint32_t seen = x.files.FindId(opened.id);
  if (seen != FileTable::kNone) {
    return Error::New(reasons::kSameFileAs + std::string(x.files.Key(seen)));
  }
  if (opened.links <= 1) return files::Truncate(opened.handle, path);
  files::Release(opened.handle);
  opened.handle = -1;
  return files::ReplaceBelow(x.target, rel, path, opened);
}

// Opens the file of a chunk path seen for the first time, the key `rel`
// (`key` its hash), and adds it to the table as `number`. What the file
// is comes from its handle, so that no later name reaches it, whatever
// happens to the names on disk meanwhile.
Error openNew(Extraction& x, std::string_view chunkPath, const std::string& rel,
              const NameKey& key, std::uint32_t& number) {
  std::string path = hostpath::Join(x.dir, chunkPath);
  std::string_view refused = hostpath::NonLocalReason(chunkPath);
  if (!refused.empty()) {
    return x.report(heads::kOpenFile + path + " ", Error::New(refused));
  }
  if (Error err = mkdirAllBelow(x, hostpath::Dir(rel))) {
    return x.report(heads::kMkdirAll + path + " ", err);
  }
  files::OpenedFile opened;
  if (Error err = refuseZeroByte(heads::kOpen, rel, path)) {
    return x.report(heads::kOpenFile + path + " ", err);
  }
  if (Error err = files::OpenForWriting(x.target, rel, path, opened)) {
    return x.report(heads::kOpenFile + path + " ", err);
  }
  Error err;
  if (!opened.created) err = claimExisting(x, rel, path, opened);
  // A file that replaced an existing one is made by the run too: it is
  // told apart by its own handle like every other file the run made.
  if (!err && opened.created && !platform::IdentifyMade(x.target, opened.handle, opened.id)) {
    err = Error::Path(heads::kOpen, path, reasons::kCannotTellFile);
  }
  if (err) {
    if (opened.handle != -1) files::Release(opened.handle);
    return x.report(heads::kOpenFile + path + " ", err);
  }
  number = x.files.Add(key, std::move(path), opened.id, opened.handle);
  return Error();
}

// The number of the file of a chunk path, opened on its first sight;
// kNone, with `err` set, when it cannot be opened.
std::uint32_t findOrOpen(Extraction& x, const std::string& chunkPath, Error& err) {
  if (x.last != FileTable::kNone && chunkPath == x.lastPath) return x.last;
  std::string rel = hostpath::Clean(chunkPath);
  NameKey key(rel);
  std::uint32_t number = x.files.Find(key);
  if (number == FileTable::kNone &&
      (err = openNew(x, chunkPath, rel, key, number))) {
    return FileTable::kNone;
  }
  x.last = number;
  x.lastPath = chunkPath;
  return number;
}

// Between pieces the reader's source takes in what its input holds, so
// that a pipe's writer is not held up while the payload is written.
Error writePayload(Extraction& x, XbReader& reader, Chunk& chunk,
                   std::uint32_t number) {
  FileTable::OpenFile* file = x.files.OpenOf(number);
  if (file != nullptr && chunk.PayOffset != file->position) {
    if (Error err = files::Seek(file->handle, file->path, chunk.PayOffset)) {
      return x.report(heads::kUnpackageXb, err);
    }
    file->position = chunk.PayOffset;
  }
  std::uint32_t crc = 0;
  for (std::string_view piece = chunk.Read(kWritePiece); !piece.empty();
       piece = chunk.Read(kWritePiece)) {
    crc = Crc32Update(crc, piece.data(), piece.size());
    if (file == nullptr) {
      return x.report(heads::kUnpackageXb,
                      Error::Path(heads::kWrite, x.files.Path(number),
                                  reasons::kFileAlreadyClosed));
    }
    if (Error err = files::Write(file->handle, file->path, piece.data(),
                                 piece.size())) {
      return x.report(heads::kUnpackageXb, err);
    }
    file->position += piece.size();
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
  std::vector<std::uint32_t> open = x.files.OpenNumbers();
  std::size_t count = open.size();
  if (count == 0) return Error();
  std::string names;
  for (std::size_t i = 0; i < count && i < kNamedUnfinished; ++i) {
    names += (i == 0 ? "" : ", ") + x.files.OpenOf(open[i])->path;
  }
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

    std::uint32_t number = findOrOpen(x, chunk.Path, err);
    if (number == FileTable::kNone) return err;
    if (chunk.Type == ChunkTypeEnd) {
      FileTable::OpenFile* file = x.files.OpenOf(number);
      if (file == nullptr) continue;
      Error close = files::Close(file->handle, file->path);
      x.files.Close(number);
      platform::ClosedBelow(x.target, std::string(x.files.Key(number)));
      if (close) return x.report(heads::kUnpackageXb, close);
      continue;
    }
    if (Error write = writePayload(x, reader, chunk, number)) return write;
  }
}

}  // namespace tarnwick
