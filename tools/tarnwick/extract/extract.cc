#include "tarnwick/extract/extract.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tarnwick/checksum/crc32.h"
#include "tarnwick/extract/disk_target.h"
#include "tarnwick/extract/mkdir_all.h"
#include "tarnwick/extract/restore.h"
#include "tarnwick/messages/heads.h"
#include "tarnwick/messages/sink.h"
#include "tarnwick/pathrules/flavour.h"
#include "tarnwick/text/terminal_text.h"

namespace tarnwick {
namespace {

// Reports the message of a failure, `head` followed by the error's text,
// and hands the error back. Names in the message come from the archive
// and the command line: their control characters are escaped.
Error report(MessageSink& messages, std::string head, const Error& err) {
  messages.Report(EscapeControls(head.append(err.Text())));
  return err;
}

Error report(MessageSink& messages, const Failure& failure) {
  return report(messages, failure.head(), failure.err());
}

}  // namespace

Error UnStreamToDir(XbReader& reader, const std::string& dir,
                    MessageSink& messages, const platform::FileId* archive) {
  if (Error err = MkdirAll(dir)) {
    return report(messages, heads::kMkdirAll + dir + " ", err);
  }
  DiskTarget target;
  if (Error err = target.OpenDir(dir)) {
    return report(messages, heads::kMkdirAll + dir + " ", err);
  }
  Restore restore(target, pathrules::kHostFlavour, dir,
                  archive != nullptr ? std::optional(*archive) : std::nullopt);
  // One chunk for the whole run: each Next reuses the path and payload
  // storage of the chunk before, which grow to the largest and stay.
  Chunk chunk;
  // The chunk path of the last chunk whose file was admitted, and that
  // file: the chunks of one file mostly come one after the other.
  std::string lastPath;
  std::uint32_t lastFile = Restore::kNone;
  for (;;) {
    Error err = reader.Next(chunk);
    if (err.IsEndOfStream()) {
      if (Failure f = restore.Unfinished()) return report(messages, f);
      return Error();
    }
    if (err) return report(messages, heads::kGetNextChunk, err);

    std::uint32_t file = lastFile;
    if (file == Restore::kNone || chunk.Path != lastPath) {
      bool fresh = false;
      if (Failure f = restore.Admit(chunk.Path, file, fresh)) return report(messages, f);
      lastPath = chunk.Path;
      lastFile = file;
    }
    if (chunk.Type == ChunkTypeEnd) {
      if (Failure f = restore.End(file)) return report(messages, f);
      continue;
    }
    if (Failure f = restore.Place(file, chunk.PayOffset, chunk.PayLen)) {
      return report(messages, f);
    }
    // Between pieces the reader's source takes in what its input holds,
    // so that a pipe's writer is not held up while the payload is written.
    std::uint32_t crc = 0;
    for (std::string_view piece = chunk.Read(kWritePiece); !piece.empty();
         piece = chunk.Read(kWritePiece)) {
      crc = Crc32Update(crc, piece.data(), piece.size());
      if (Failure f = restore.Write(file, piece)) return report(messages, f);
      reader.ReadAhead();
    }
    if (Failure f = Restore::Verify(crc, chunk.Checksum)) return report(messages, f);
  }
}

}  // namespace tarnwick
