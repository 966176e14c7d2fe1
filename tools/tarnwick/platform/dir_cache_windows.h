// Directories below the target held open on Windows between the opens that
// pass through them, so that a new file in a directory the run knows costs
// one open relative to that directory's handle and not a walk from the
// target's. Used by platform_windows.cc, and by the tests of the Windows
// platform layer.
//
// A directory is known by its cleaned relative path ("a\\b"), its key. It
// is opened relative to the nearest directory held on its way (the
// target's handle when none is) and checked as below::OpenDirectoryIn
// checks, or made there by the run. Its handle shares reading and writing
// with others, not removal: while it is held, no other process can rename
// or remove the directory, so it cannot leave the target under the run.
//
// At most kCapacity handles are held; the one used least recently goes
// first. A directory that the run opened files in stays until then; one
// that it only passed through goes as soon as the last file opened below
// it is closed (FileClosed). Any failure through a held handle lets it go,
// and the work is done again by the walk from the target's handle
// (below::OpenDirectory), so that holding handles makes nothing fail that
// the walk would do.
#pragma once

#include <windows.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tarnwick/platform/below_windows.h"

namespace tarnwick::platform::below {

class DirCache {
 public:
  // A few dozen: more directories than a stream interleaves files from.
  static constexpr std::size_t kCapacity = 32;

  explicit DirCache(Root root) : root_(std::move(root)) {}
  ~DirCache();
  DirCache(const DirCache&) = delete;
  DirCache& operator=(const DirCache&) = delete;

  const Root& root() const { return root_; }

  // Calls `step` with the open directory made of the first `n` of
  // `elements`, where `rel` spells those elements in UTF-8 with
  // backslashes between them (more may follow): first with the handle
  // held for it, opened and held now if need be (with `create`, the last
  // element is created when missing); when that fails, or `step` fails on
  // it, with a handle of the walk from the target's, closed after. The
  // result of the last call of `step`, or the failure of the walk. `step`
  // takes a HANDLE and returns 0 or an error code; it must change nothing
  // when it fails.
  template <typename Step>
  DWORD With(std::string_view rel, const std::vector<std::wstring>& elements,
             std::size_t n, bool create, Step step) {
    HANDLE dir;
    if (DWORD err = open(rel, elements, n, create, dir); err == 0) {
      if ((err = step(dir)) == 0 || n == 0) return err;
      drop(rel, n);
    }
    if (DWORD err = OpenDirectory(root_, elements, n, create, dir)) return err;
    DWORD err = step(dir);
    if (dir != root_.handle) CloseHandle(dir);
    return err;
  }

  // The file `rel` below the target has been opened, or, later, closed.
  void FileOpened(std::string_view rel);
  void FileClosed(std::string_view rel);

  // How many handles are held now.
  std::size_t Held() const;

 private:
  struct Entry {
    std::string key;  // "" for a free slot
    HANDLE handle = INVALID_HANDLE_VALUE;
    std::uint64_t used = 0;   // when it was used last
    bool holdsFiles = false;  // files were opened in it
  };

  // The held handle of the first `n` elements, opened and held now when
  // it is not (from the nearest directory held on the way). The root's
  // handle when `n` is 0. 0 or the error code.
  DWORD open(std::string_view rel, const std::vector<std::wstring>& elements,
             std::size_t n, bool create, HANDLE& out);
  Entry* find(std::string_view key);
  // Holds `handle` under `key`, letting the least recently used go when
  // every slot is taken.
  Entry& hold(std::string_view key, HANDLE handle);
  void drop(std::string_view rel, std::size_t n);
  void release(Entry& entry);

  Root root_;
  std::array<Entry, kCapacity> entries_;
  std::uint64_t clock_ = 0;
  // How many files opened below each directory are still open.
  std::unordered_map<std::string, std::uint32_t> openFiles_;
};

}  // namespace tarnwick::platform::below
