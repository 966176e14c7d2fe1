#include "extract.h"

#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "crc32.h"
#include "fs.h"
#include "platform.h"

namespace tarnwick {
namespace {

// Payload bytes handed to the checksum and then to one write at a time:
// small enough to be still in the processor's cache when written.
constexpr std::size_t kWritePiece = 1 << 20;

struct OpenFile {
  platform::FileHandle handle = 0;
  std::string path;  // the file path it was opened under
  bool closed = false;
  // The write position; a payload that continues where the last one ended
  // needs no seek.
  std::uint64_t position = 0;
};

// What one extraction holds: its open files and the directories it knows
// to exist.
struct Extraction {
  const std::string& dir;
  // Keyed by the cleaned chunk path, so that spellings of one path share
  // one open file instead of emptying it again.
  std::unordered_map<std::string, OpenFile> files;
  std::unordered_set<std::string> dirs;
  // The file of the last chunk and its chunk path as the stream spelled
  // it: chunks of one file mostly come one after the other.
  OpenFile* last = nullptr;
  std::string lastPath;
};

// Prints the message of a failure, `head` followed by the error's text,
// and hands the error back.
Error report(std::string head, const Error& err) {
  platform::WriteStderr(head.append(err.Text()));
  return err;
}

Error openNew(Extraction& x, std::string_view chunkPath, OpenFile& file) {
  file.path = hostpath::Join(x.dir, chunkPath);
  if (!hostpath::IsLocal(chunkPath)) {
    return report("OpenFile: " + file.path + " ",
                  Error::New("chunk path leads outside the target directory"));
  }
  std::string parent = hostpath::Dir(file.path);
  if (x.dirs.count(parent) == 0) {
    if (Error err = MkdirAll(parent)) {
      return report("MkdirAll: " + file.path + " ", err);
    }
    x.dirs.insert(std::move(parent));
  }
  if (Error err = platform::OpenForWrite(file.path, file.handle)) {
    return report("OpenFile: " + file.path + " ", err);
  }
  return Error();
}

// The open file for a chunk path, opened on its first sight; null, with
// `err` set, when it cannot be opened.
OpenFile* findOrOpen(Extraction& x, const std::string& chunkPath, Error& err) {
  if (x.last != nullptr && chunkPath == x.lastPath) return x.last;
  std::string key = hostpath::Clean(chunkPath);
  auto found = x.files.find(key);
  if (found == x.files.end()) {
    OpenFile opened;
    if ((err = openNew(x, chunkPath, opened))) return nullptr;
    found = x.files.emplace(std::move(key), std::move(opened)).first;
  }
  x.last = &found->second;
  x.lastPath = chunkPath;
  return x.last;
}

Error writePayload(Chunk& chunk, OpenFile& file) {
  if (!file.closed && chunk.PayOffset != file.position) {
    if (Error err = platform::Seek(file.handle, file.path, chunk.PayOffset)) {
      return report("unpackage xb: ", err);
    }
    file.position = chunk.PayOffset;
  }
  std::uint32_t crc = 0;
  for (std::string_view piece = chunk.Read(kWritePiece); !piece.empty();
       piece = chunk.Read(kWritePiece)) {
    crc = Crc32Update(crc, piece.data(), piece.size());
    Error err = file.closed ? Error::Path("write", file.path,
                                          "file already closed")
                            : platform::Write(file.handle, file.path,
                                              piece.data(), piece.size());
    if (err) return report("unpackage xb: ", err);
    file.position += piece.size();
  }
  if (crc != chunk.Checksum) {
    return report("crc32Hash Sum: ",
                  Error::New("chunk checksum did not match"));
  }
  return Error();
}

}  // namespace

Error UnStreamToDir(XbReader& reader, const std::string& dir) {
  if (Error err = MkdirAll(dir)) return report("MkdirAll: " + dir + " ", err);

  Extraction x{dir, {}, {}, nullptr, {}};
  for (;;) {
    // A new chunk each time: the last one's payload is gone before the
    // next is read.
    Chunk chunk;
    Error err = reader.Next(chunk);
    if (err == ErrEndOfStream) return Error();
    if (err) return report("get next chunk: ", err);

    OpenFile* file = findOrOpen(x, chunk.Path, err);
    if (file == nullptr) return err;
    if (chunk.Type == ChunkTypeEnd) {
      if (!file->closed) platform::Close(file->handle);
      file->closed = true;
      continue;
    }
    if (Error write = writePayload(chunk, *file)) return write;
  }
}

}  // namespace tarnwick
