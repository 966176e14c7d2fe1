// Packer: the regular files of a directory tree written as an archive,
// payload chunks and an end chunk for each file.
//
// What it packs and in what order, decided once here:
// - the walk starts at an open directory and goes depth first, each
//   directory's entries sorted by the bytes of their names, so that the
//   same tree gives the same archive byte for byte; a path is the names
//   from the root joined by "/", as the system gives them;
// - each file is read from its offset 0 to the size it had when it was
//   opened, in payloads of the payload size (the last one smaller), then
//   its end chunk follows; an empty file is its end chunk alone;
// - every directory and file is opened by its name in its directory's
//   handle, never through a link (platform.h's walk from handles); what
//   the format cannot carry is skipped and named: links, special files,
//   empty directories, the archive being written (told by what the system
//   says it is, whatever its name) and a directory that is the same as one
//   that holds it;
// - a directory or file that cannot be opened or read is skipped and
//   named, and so is a file that is no longer a regular file once opened:
//   a problem each. A read that fails after some payloads keeps them and
//   ends the file; a file whose size is not the same after it was read as
//   when it was opened keeps what was read, whole: a problem each too.
// A failed write of the archive stops the walk: Pack returns it.
//
// Memory: one payload buffer (ArchiveWriter) and the names of the
// directories being walked; one file open at a time, and one handle for
// each directory on the way to it.
//
// Threads: Pack and Counts on one thread; Pos from any thread, also while
// Pack runs.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarnwick/messages/error_value.h"
#include "tarnwick/messages/sink.h"
#include "tarnwick/pack/archive_writer.h"
#include "tarnwick/platform/platform.h"

namespace tarnwick::pack {

struct PackCounts {
  std::uint64_t files = 0;      // files in the archive, in part too
  std::uint64_t bytesRead = 0;  // their bytes
  std::uint64_t skipped = 0;    // names skipped that the format cannot carry
  std::uint64_t problems = 0;   // skipped as unreadable, or packed in part
};

class Packer {
 public:
  // `archive`: what the archive being written is, when the system says.
  // Each message goes to `messages` as a line without its line end.
  Packer(ArchiveWriter& writer, MessageSink& messages,
         std::optional<platform::FileId> archive, std::size_t payload);

  // Packs the tree of the open directory `root`, then writes what the
  // writer holds. Error: the archive's write failure, which stops it.
  Error Pack(platform::FileHandle root);

  // The bytes of files read so far.
  std::int64_t Pos() const { return pos_.load(std::memory_order_relaxed); }

  const PackCounts& Counts() const { return counts_; }

  // The final line, without its line end.
  std::string Summary() const;

 private:
  Error packDirectory(platform::FileHandle dir, const std::string& rel);
  Error packFile(platform::FileHandle dir, const std::string& name,
                 const std::string& path);
  // Reads the file `path` of `size` bytes into payload chunks.
  Error packContents(platform::FileHandle file, const std::string& path,
                     std::uint64_t size);
  void skipped(const std::string& path, const char* why);
  void unreadable(const std::string& path, const std::string& reason);
  void problem(const std::string& text);

  ArchiveWriter& writer_;
  MessageSink& messages_;
  std::optional<platform::FileId> archive_;
  std::size_t payload_;
  // What the directories being walked are, root first.
  std::vector<platform::FileId> ancestors_;
  PackCounts counts_;
  std::atomic<std::int64_t> pos_{0};
};

}  // namespace tarnwick::pack
