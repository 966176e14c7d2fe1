#include "extract.h"

#include <string_view>
#include <unordered_map>

#include "crc32.h"
#include "fs.h"
#include "platform.h"

namespace tarnwick {
namespace {

// Payload bytes handed to the checksum and to one write at a time.
constexpr std::size_t kWritePiece = 32768;

struct OpenFile {
  platform::FileHandle handle = 0;
  std::string path;  // the file path it was opened under
  bool closed = false;
};

// Prints the message of a failure, `head` followed by the error's text,
// and hands the error back.
Error report(std::string head, const Error& err) {
  platform::WriteStderr(head.append(err.Text()));
  return err;
}

// Whether a chunk path could lead outside the target directory.
bool refused(std::string_view chunkPath) {
  if (!chunkPath.empty() && hostpath::IsSeparator(chunkPath[0])) return true;
  if (hostpath::VolumeNameLen(chunkPath) > 0) return true;
  std::string cleaned = hostpath::Clean(chunkPath);
  return cleaned == ".." ||
         (cleaned.size() > 2 && cleaned.compare(0, 2, "..") == 0 &&
          hostpath::IsSeparator(cleaned[2]));
}

Error openNew(const std::string& dir, std::string_view chunkPath,
              OpenFile& file) {
  file.path = hostpath::Join(dir, chunkPath);
  if (refused(chunkPath)) {
    return report("OpenFile: " + file.path + " ",
                  Error::New("chunk path leads outside the target directory"));
  }
  if (Error err = MkdirAll(hostpath::Dir(file.path))) {
    return report("MkdirAll: " + file.path + " ", err);
  }
  if (Error err = platform::CreateFile(file.path, file.handle)) {
    return report("OpenFile: " + file.path + " ", err);
  }
  return Error();
}

Error writePayload(Chunk& chunk, OpenFile& file) {
  if (!file.closed) {
    if (Error err = platform::Seek(file.handle, file.path, chunk.PayOffset)) {
      return report("unpackage xb: ", err);
    }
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

  // Keyed by the cleaned chunk path, so that spellings of one path share
  // one open file instead of emptying it again.
  std::unordered_map<std::string, OpenFile> files;
  Chunk chunk;
  for (;;) {
    Error err = reader.Next(chunk);
    if (err == ErrEndOfStream) return Error();
    if (err) return report("get next chunk: ", err);

    std::string key = hostpath::Clean(chunk.Path);
    auto found = files.find(key);
    if (found == files.end()) {
      OpenFile file;
      if (Error open = openNew(dir, chunk.Path, file)) return open;
      found = files.emplace(std::move(key), std::move(file)).first;
    }
    OpenFile& file = found->second;

    if (chunk.Type == ChunkTypeEnd) {
      if (!file.closed) platform::Close(file.handle);
      file.closed = true;
      continue;
    }
    if (Error write = writePayload(chunk, file)) return write;
  }
}

}  // namespace tarnwick
