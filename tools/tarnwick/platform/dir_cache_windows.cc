/*
 * Reaches a directory from its longest held prefix and keeps each newly opened level in a fixed
 * array of entries. Stamps from clock_ pick the entry to evict when the array is full. FileOpened
 * and FileClosed must pair up on the same `rel`, as their counts decide when a directory merely
 * passed through is released.
 */
#include "tarnwick/platform/dir_cache_windows.h"

namespace tarnwick::platform::below {
namespace {

// The key of the first `n` elements of `rel`: the text before its `n`th
// backslash, or all of it.
std::string_view prefixOf(std::string_view rel, std::size_t n) {
  // For "a\\b\\c" and `n` = 2 the backslashes at 1 and 3 are found, and the result is "a\\b".
  std::size_t end = 0;
  for (std::size_t i = 0; i < n; ++i) {
    end = rel.find('\\', i == 0 ? 0 : end + 1);
    if (end == std::string_view::npos) return rel;
  }
  return rel.substr(0, end);
}

// How many directories hold the file `rel`: its elements but the last.
std::size_t depthOf(std::string_view rel) {
  std::size_t n = 0;
  for (char c : rel) n += c == '\\' ? 1 : 0;
  return n;
}

}  // namespace

DirCache::~DirCache() {
  for (Entry& entry : entries_) {
    if (!entry.key.empty()) CloseHandle(entry.handle);
  }
}

DWORD DirCache::open(std::string_view rel,
                     const std::vector<std::wstring>& elements, std::size_t n,
                     bool create, HANDLE& out) {
  // The nearest directory held on the way, and where the walk goes on.
  std::size_t have = n;
  // With only "a" held and all three elements of "a\\b\\c" wanted, `have` falls from 3 to 1 and
  // the walk opens "b" and "c".
  Entry* at = nullptr;
  while (have > 0 && (at = find(prefixOf(rel, have))) == nullptr) --have;
  HANDLE dir = root_.handle;
  if (at != nullptr) {
    at->used = ++clock_;
    dir = at->handle;
  }
  for (std::size_t i = have; i < n; ++i) {
    HANDLE next;
    if (DWORD err = OpenDirectoryIn(root_, dir, elements[i],
                                    create && i + 1 == n, kShareKeep, next)) {
      return err;
    }
    dir = hold(prefixOf(rel, i + 1), next).handle;
  }
  out = dir;
  return 0;
}

// An empty key would match a free slot, so callers ask for one element or more.
DirCache::Entry* DirCache::find(std::string_view key) {
  for (Entry& entry : entries_) {
    if (entry.key == key) return &entry;
  }
  return nullptr;
}

DirCache::Entry& DirCache::hold(std::string_view key, HANDLE handle) {
  // A free slot is taken at once; otherwise the smallest stamp goes: of 7, 3 and 9, the entry
  // stamped 3.
  Entry* slot = &entries_[0];
  for (Entry& entry : entries_) {
    if (entry.key.empty()) {
      slot = &entry;
      break;
    }
    if (entry.used < slot->used) slot = &entry;
  }
  if (!slot->key.empty()) release(*slot);
  slot->key = key;
  slot->handle = handle;
  slot->used = ++clock_;
  slot->holdsFiles = false;
  return *slot;
}

void DirCache::drop(std::string_view rel, std::size_t n) {
  if (Entry* entry = find(prefixOf(rel, n))) release(*entry);
}

void DirCache::release(Entry& entry) {
  CloseHandle(entry.handle);
  entry.key.clear();
  entry.handle = INVALID_HANDLE_VALUE;
}

void DirCache::FileOpened(std::string_view rel) {
  std::size_t depth = depthOf(rel);
  for (std::size_t n = 1; n <= depth; ++n) {
    ++openFiles_[std::string(prefixOf(rel, n))];
  }
  // Only the direct parent is marked, and only if it is held now; directories above it are merely
  // counted.
  if (depth > 0) {
    if (Entry* parent = find(prefixOf(rel, depth))) parent->holdsFiles = true;
  }
}

void DirCache::FileClosed(std::string_view rel) {
  std::size_t depth = depthOf(rel);
  for (std::size_t n = 1; n <= depth; ++n) {
    std::string_view key = prefixOf(rel, n);
    auto count = openFiles_.find(std::string(key));
    // A directory without a count is skipped, so a close with no matching open does not wrap the
    // counter.
    if (count == openFiles_.end() || --count->second > 0) continue;
    openFiles_.erase(count);
    Entry* entry = find(key);
    if (entry != nullptr && !entry->holdsFiles) release(*entry);
  }
}

std::size_t DirCache::Held() const {
  std::size_t n = 0;
  for (const Entry& entry : entries_) n += entry.key.empty() ? 0 : 1;
  return n;
}

}  // namespace tarnwick::platform::below
