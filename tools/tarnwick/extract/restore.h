// Restore: the extractor's decisions for each chunk, on a Target
// (target.h), in the path rules of one flavour. UnStreamToDir (extract.h)
// runs them on the disk and stops at the first failure; the check runs
// them on a model of each system's file system (model_target.h), records
// every failure and carries on.
//
// - Admit: the file that a chunk path names. The first sight of a path
//   refuses it (pathrules/refusal.h) or creates its missing directories
//   and opens its file. Spellings that clean to one key ("a/b", "./a/b",
//   "a//b") share one file; another name that reaches a file opened
//   before (a link, a hard link, another letter case on Windows), or the
//   archive being read, is refused before the file is emptied: what a file
//   is comes from its handle. An existing file is emptied when it has one
//   name, and replaced by a new, empty file when it has more.
// - Place: where a payload goes: at its offset in its file, which is set
//   when it is not there already; a payload of at least one byte for a
//   file that its end chunk closed fails ("file already closed"). Write
//   then takes its pieces, and Verify compares the CRC-32 with the chunk's
//   checksum.
// - End: an end chunk closes its file, once; a failing close reads as a
//   failed write.
// - Unfinished: at a clean end of the stream, the files still waiting for
//   their end chunks fail the restore, in one message that names the
//   first few and counts the rest.
//
// A Failure carries the head of the unpacker's message ("OpenFile: <file
// path> ", "unpackage xb: ", ...) and the error; nothing is printed here.
// Runs on one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tarnwick/extract/file_table.h"
#include "tarnwick/extract/target.h"
#include "tarnwick/index/name_table.h"
#include "tarnwick/messages/error_value.h"
#include "tarnwick/pathrules/flavour.h"
#include "tarnwick/pathrules/refusal.h"
#include "tarnwick/platform/platform.h"

namespace tarnwick {

struct Failure {
  enum class Kind {
    kNone,
    kRefused,     // the path is refused (pathrules/refusal.h)
    kSameFile,    // it reaches a file opened before, or the archive
    kMakeDir,     // its directories cannot be made
    kOpen,        // its file cannot be opened
    kAfterEnd,    // a payload for a file that its end chunk closed
    kWrite,       // a seek, a write or a close failed
    kChecksum,    // the payload's CRC-32 differs from its checksum
    kUnfinished,  // files without end chunks at the end of the stream
  };
  // No failure: what every step returns as a rule, which costs a word
  // and a null pointer to make and to drop.
  Failure() = default;
  Failure(Kind k, std::string head, Error err)
      : kind(k),
        detail_(std::make_unique<Detail>(Detail{std::move(head), std::move(err)})) {}

  explicit operator bool() const { return kind != Kind::kNone; }
  // REQUIRES: a failure.
  const std::string& head() const { return detail_->head; }
  const Error& err() const { return detail_->err; }

  Kind kind = Kind::kNone;

 private:
  struct Detail {
    std::string head;
    Error err;
  };
  std::unique_ptr<Detail> detail_;
};

class Restore {
 public:
  static constexpr std::uint32_t kNone = FlatIndex::kNone;

  // `dir`: the target as named, which file paths join chunk paths to.
  // `archive`: what the input is, when it is a file that could stand
  // below the target.
  Restore(Target& target, pathrules::Flavour flavour, std::string dir,
          std::optional<platform::FileId> archive = std::nullopt);
  Restore(const Restore&) = delete;
  Restore& operator=(const Restore&) = delete;

  // The number of the file that `chunkPath` names in `file`; `fresh` when
  // this chunk opened it. A chunk path names the same file for the whole
  // run, so that a caller may keep the answer for the chunks that follow
  // with the same path, as the chunks of one file mostly do.
  Failure Admit(std::string_view chunkPath, std::uint32_t& file, bool& fresh);
  Failure Place(std::uint32_t file, std::uint64_t offset, std::uint64_t length);
  Failure Write(std::uint32_t file, std::string_view piece);
  static Failure Verify(std::uint32_t crc, std::uint32_t checksum);
  Failure End(std::uint32_t file);
  Failure Unfinished() const;

  // The files not closed, lowest number first.
  std::vector<std::uint32_t> OpenFiles() const { return files_.OpenNumbers(); }
  // How many files are open now.
  std::size_t OpenCount() const { return open_; }
  std::size_t FileCount() const { return files_.size(); }
  // The key (cleaned chunk path) and the file path of a file.
  std::string_view Key(std::uint32_t file) const { return files_.Key(file); }
  std::string Path(std::uint32_t file) const { return files_.Path(file); }

 private:
  // `spot`: where the table of files puts the key; `judged`: the refusal
  // of the path when it is known already.
  Failure openNew(std::string_view chunkPath, const std::string& rel,
                  const NameKey& key, std::size_t spot,
                  const pathrules::Refusal* judged, std::uint32_t& number);
  Error mkdirAll(std::string_view rel);
  Error claimExisting(const std::string& rel, const std::string& path,
                      files::OpenedFile& opened, Failure::Kind& kind);
  bool isArchive(const platform::FileId& id) const;

  Target& target_;
  pathrules::Flavour flavour_;
  std::string dir_;
  std::optional<platform::FileId> archive_;
  // The files in the order of their first chunks, found by their keys
  // (cleaned chunk paths), so that spellings of one path share one open
  // file instead of emptying it again; and by what their handles say they
  // are, so that no other name reaches them again.
  FileTable files_;
  std::size_t open_ = 0;
  // Directories made or found below the target, each by its parent's
  // number and its last element (the bytes of a number, then the
  // element), so that a deep path costs its length, not its square; the
  // root is number 0. The directory of the last file.
  std::unordered_map<std::string, std::uint32_t> dirs_;
  std::string lastDir_;
  // The key of the chunk path at hand, in room used again; the directory
  // of the last path taken.
  std::string rel_;
  pathrules::TakenDirectory taken_;
};

}  // namespace tarnwick
