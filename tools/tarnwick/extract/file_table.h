// FileTable: the files of one extraction, numbered in the order of their
// first chunks and found by their keys (cleaned chunk paths). A file keeps
// for the whole run only what the run needs once it is closed: its key, so
// that a payload after its end chunk and a second end chunk are told from a
// new file, and what the system says it is, so that a later second name of
// it is refused. Both are compact: the keys' bytes sit in one buffer
// (NameTable), and an identity is the 64-bit index of its FileId with the
// number of the rest of it (volume, high half of a 128-bit id) in a small
// table of such rests, which the files of a run share as a rule. A
// message's path is built when a message asks for it. What only an open
// file needs (its handle, write position and path) sits in a table of
// open files whose slots closed files free. Files are added, never
// removed. Used by one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tarnwick/index/flat_index.h"
#include "tarnwick/index/name_table.h"
#include "tarnwick/pathrules/flavour.h"
#include "tarnwick/platform/platform.h"

namespace tarnwick {

class FileTable {
 public:
  static constexpr std::uint32_t kNone = FlatIndex::kNone;

  // What an open file holds.
  struct OpenFile {
    platform::FileHandle handle = -1;
    // The write position; a payload that continues where the last one
    // ended needs no seek.
    std::uint64_t position = 0;
    std::string path;  // the path that messages name it by
    std::uint32_t number = kNone;  // its file's number; kNone: a free slot
  };

  // `dir`: the target as it was named, which messages join chunk paths to
  // by the path rules of `flavour`. Room for `expected` files before the
  // index of keys first grows.
  FileTable(pathrules::Flavour flavour, std::string dir, std::size_t expected);

  // The number of the file kept under `key`; kNone when there is none,
  // and `spot` is then where Add puts it.
  std::uint32_t Find(const NameKey& key, std::size_t& spot) const {
    return names_.Find(key, spot);
  }

  // Adds the file just opened for `key` as the next number: open with
  // `handle`, named in messages by `path`, and what the system says it
  // is, `id`. `path` is the Join(dir, chunk path) of the chunk path that
  // first named it, which is Join(dir, key) for every
  // chunk path that reaches a file (a local path: no volume, no root, not
  // climbing out of the target, and not the target itself).
  // REQUIRES: Find(key, spot) was kNone and nothing was added since;
  // fewer than kNone files.
  std::uint32_t Add(const NameKey& key, std::size_t spot, std::string_view path,
                    const platform::FileId& id, platform::FileHandle handle);

  std::string_view Key(std::uint32_t number) const { return names_.Name(number); }
  // The path that messages name the file by, the same as it was added with.
  std::string Path(std::uint32_t number) const;

  // What the open file `number` holds; null once it is closed. Valid until
  // the next Add.
  OpenFile* OpenOf(std::uint32_t number);
  // The file `number` is closed: what only an open file needs goes.
  // REQUIRES: OpenOf(number) is not null.
  void Close(std::uint32_t number);
  // The numbers of the files not closed, lowest first.
  std::vector<std::uint32_t> OpenNumbers() const;

  // The file that the system calls `id`, the last one added when several
  // were; kNone when there is none. Files are indexed by what they are only
  // from the first call on, so that a run that never asks (a restore into
  // an empty target) builds no such index.
  std::uint32_t FindId(const platform::FileId& id);

  std::size_t size() const { return names_.size(); }

 private:
  struct State {
    std::uint64_t index = 0;  // FileId::index
    std::uint32_t rest = 0;   // the number of the rest of its FileId in rests_
    std::uint32_t open = kNone;  // its slot in open_; kNone once closed
  };

  // The number of the rest of `id` in rests_, added when `add`; kNone when
  // it is not there and not added.
  std::uint32_t restOf(const platform::FileId& id, bool add);

  pathrules::Flavour flavour_;
  std::string dir_;
  NameTable<State> names_;
  // The rests of FileIds (index 0), found by restIndex_; the last one
  // found is tried first.
  std::vector<platform::FileId> rests_;
  FlatIndex restIndex_;
  std::uint32_t lastRest_ = kNone;
  // Files by what they are: the first idsIndexed_ files.
  FlatIndex idIndex_;
  std::uint32_t idsIndexed_ = 0;
  std::vector<OpenFile> open_;
  std::vector<std::uint32_t> freeSlots_;
};

}  // namespace tarnwick
