/*
 * Walks a directory tree by recursion and feeds its files to the archive writer. Two kinds of
 * failure take separate ways: trouble with a source name goes to the message sink and a counter,
 * and the walk carries on with success, while a returned Error comes from the writer alone and
 * unwinds the whole recursion. The stack of directory identities follows the recursion, so each
 * push needs its pop on the way out.
 */
#include "tarnwick/pack/packer.h"

#include <algorithm>
#include <utility>

#include "tarnwick/files/io.h"
#include "tarnwick/pack/texts.h"
#include "tarnwick/text/terminal_text.h"

namespace tarnwick::pack {
namespace {

// The root as messages name it.
constexpr char kRootPath[] = ".";

std::string counted(std::uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + (n == 1 ? one : many);
}

}  // namespace

Packer::Packer(ArchiveWriter& writer, MessageSink& messages,
               std::optional<platform::FileId> archive, std::size_t payload)
    : writer_(writer),
      messages_(messages),
      archive_(archive),
      payload_(payload) {}

Error Packer::Pack(platform::FileHandle root) {
  if (Error err = packDirectory(root, "")) return err;
  return writer_.Flush();
}

void Packer::skipped(const std::string& path, const char* why) {
  ++counts_.skipped;
  messages_.Report(texts::kSkipped + EscapeControls(path) + why);
}

// Counted as a problem and not among the skipped, although its text begins with the same head.
void Packer::unreadable(const std::string& path, const std::string& reason) {
  problem(texts::kSkipped + EscapeControls(path) + texts::kCannotRead + reason);
}

void Packer::problem(const std::string& text) {
  ++counts_.problems;
  messages_.Report(text);
}

// An empty `rel` stands for the root. The caller keeps ownership of `dir`.
Error Packer::packDirectory(platform::FileHandle dir, const std::string& rel) {
  const std::string& shown = rel.empty() ? kRootPath : rel;
  platform::FileId id;
  bool known = platform::Identify(dir, id);
  // Only the directories on the way from the root are compared, so one directory reached through
  // two separate branches is packed twice and is no loop.
  if (known && std::find(ancestors_.begin(), ancestors_.end(), id) !=
                   ancestors_.end()) {
    skipped(shown, texts::kLoop);
    return Error();
  }
  std::vector<platform::DirEntry> entries;
  if (Error err = platform::ListDirectory(dir, entries)) {
    unreadable(shown, err.Text());
    return Error();
  }
  if (entries.empty() && !rel.empty()) skipped(rel, texts::kEmptyDirectory);
  // std::string compares its bytes as unsigned numbers: byte order.
  std::sort(entries.begin(), entries.end(),
            [](const platform::DirEntry& a, const platform::DirEntry& b) {
              // Names are compared, not whole paths: directory "a" comes before file "a.b", so
              // "a/x" is packed ahead of "a.b" although '.' sorts below '/'.
              return a.name < b.name;
            });
  // Pushed only after the early returns above, which therefore have nothing to pop.
  if (known) ancestors_.push_back(id);
  Error failed;
  for (const platform::DirEntry& entry : entries) {
    std::string path = rel.empty() ? entry.name : rel + "/" + entry.name;
    switch (entry.kind) {
      case platform::EntryKind::kDirectory: {
        platform::FileHandle child = -1;
        if (Error err = platform::OpenDirectoryIn(dir, entry.name, child)) {
          unreadable(path, err.Text());
          break;
        }
        failed = packDirectory(child, path);
        files::Release(child);
        break;
      }
      case platform::EntryKind::kFile:
        failed = packFile(dir, entry.name, path);
        break;
      case platform::EntryKind::kLink:
        skipped(path, texts::kLink);
        break;
      case platform::EntryKind::kOther:
        skipped(path, texts::kSpecial);
        break;
    }
    // Leaves the loop instead of returning, so that the pop below still runs.
    if (failed) break;
  }
  if (known) ancestors_.pop_back();
  return failed;
}

Error Packer::packFile(platform::FileHandle dir, const std::string& name,
                       const std::string& path) {
  platform::FileHandle file = -1;
  if (Error err = platform::OpenFileIn(dir, name, file)) {
    unreadable(path, err.Text());
    return Error();
  }
  // The listing may be out of date by now, so the open handle is asked again what it is.
  platform::Description description;
  Error failed;
  if (Error err = platform::Describe(file, description)) {
    unreadable(path, err.Text());
  } else if (description.kind == platform::HandleKind::kOther) {
    skipped(path, texts::kSpecial);
  } else if (description.kind == platform::HandleKind::kDirectory) {
    unreadable(path, texts::kNotRegularNow);
  } else if (archive_ && description.id == *archive_) {
    skipped(path, texts::kTheArchive);
  } else {
    failed = packContents(file, path, description.size);
  }
  files::Release(file);
  return failed;
}

// With a payload size of 10, a file of 25 bytes is read as 10, 10 and 5.
Error Packer::packContents(platform::FileHandle file, const std::string& path,
                           std::uint64_t size) {
  std::uint64_t offset = 0;
  Error readError;
  while (offset < size) {
    std::size_t want = static_cast<std::size_t>(
        std::min<std::uint64_t>(payload_, size - offset));
    char* at = nullptr;
    // Asked anew for each payload, because Room may flush or replace the buffer and `at` would
    // then be stale.
    if (Error err = writer_.Room(path, want, at)) return err;
    std::size_t got = 0;
    // A read may give fewer bytes than asked; filling the payload first keeps chunk boundaries
    // independent of that. Zero bytes mean the file now ends early.
    while (got < want) {
      std::size_t n = 0;
      readError = platform::ReadAt(file, offset + got, at + got, want - got, n);
      if (readError || n == 0) break;
      got += n;
      // A plain load and store suffice, since only the packing thread writes the position.
      pos_.store(pos_.load(std::memory_order_relaxed) +
                     static_cast<std::int64_t>(n),
                 std::memory_order_relaxed);
    }
    if (got > 0) writer_.AddPayload(path, offset, got);
    offset += got;
    if (readError || got < want) break;
  }
  // No chunk names this file yet, so it can be left out entirely. Once a payload is added, the end
  // chunk must follow, even after a failed read.
  if (readError && offset == 0) {
    unreadable(path, readError.Text());
    return Error();
  }
  if (Error err = writer_.AddEnd(path)) return err;
  ++counts_.files;
  counts_.bytesRead += offset;
  std::string shown = EscapeControls(path);
  if (readError) {
    problem(shown + texts::kReadFailedAfter + std::to_string(offset) +
            texts::kBytesColon + readError.Text() + texts::kArchiveHoldsThem);
    return Error();
  }
  std::int64_t now = -1;
  if (Error err = platform::FileSize(file, now)) {
    problem(shown + texts::kCannotRead + err.Text());
  } else if (offset != size || static_cast<std::uint64_t>(now) != size) {
    problem(shown + texts::kChanged + std::to_string(size) +
            texts::kBytesWhenOpened + std::to_string(now) + texts::kAfterHolds +
            std::to_string(offset) + texts::kBytesRead);
  }
  return Error();
}

// The bytes written include chunk heads and end chunks, and count what the writer still buffers,
// so they hold for the archive only after Pack has succeeded.
std::string Packer::Summary() const {
  return counted(counts_.files, texts::kFile, texts::kFiles) + ", " +
         std::to_string(counts_.bytesRead) + texts::kBytesReadComma +
         std::to_string(writer_.Added()) + texts::kBytesWritten +
         std::to_string(counts_.skipped) + texts::kSkippedCount +
         counted(counts_.problems, texts::kProblem, texts::kProblems);
}

}  // namespace tarnwick::pack
