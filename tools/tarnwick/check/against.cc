/*
 * Holds a restored directory tree against an archive while the archive's payloads stream past.
 * Begin picks a file and offset, each Piece reads the same range from the tree and records the
 * bytes that differ, and End closes the file. Finish has to come after the stream: it settles
 * sizes and statuses, then walks the tree for names the archive lacks. One file index serves
 * files_, handles_ and the report's list, so the three must keep the same order.
 */
#include "tarnwick/check/against.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <utility>

#include "tarnwick/files/below.h"
#include "tarnwick/files/io.h"
#include "tarnwick/pathrules/hostpath.h"

namespace tarnwick::check {
namespace {

// Also the size of buffer_, so no piece handed to Piece may be longer.
constexpr std::size_t kReadPiece = ChunkScanner::kPiece;
constexpr platform::FileHandle kNotOpen = -1;

// Takes [begin, end) out of `ranges`, cutting the ranges that reach into it.
void clearRange(std::map<std::uint64_t, std::uint64_t>& ranges,
                std::uint64_t begin, std::uint64_t end) {
  auto it = ranges.lower_bound(begin);
  // lower_bound passes over a range that starts before `begin` but reaches beyond it. Clearing [3,
  // 5) from 0 -> 10 steps back to that range, erases it and puts back 0 -> 3 and 5 -> 10.
  if (it != ranges.begin() && std::prev(it)->second > begin) --it;
  while (it != ranges.end() && it->first < end) {
    auto [from, to] = *it;
    it = ranges.erase(it);
    if (from < begin) ranges.emplace(from, begin);
    if (to > end) ranges.emplace(end, to);
  }
}

// Adds [begin, end), joined with a range that ends where it begins.
void addRange(std::map<std::uint64_t, std::uint64_t>& ranges,
              std::uint64_t begin, std::uint64_t end) {
  // Relies on nothing recorded overlapping [begin, end); Piece calls clearRange first for that.
  auto it = ranges.lower_bound(begin);
  if (it != ranges.begin() && std::prev(it)->second == begin) {
    std::prev(it)->second = end;
    return;
  }
  ranges.emplace(begin, end);
}

// Whether the archive's path leads to a file the unpacker would write
// here; the comparison leaves the others out (the test reports them).
bool restorable(std::string_view chunkPath) {
  return chunkPath.find('\0') == std::string_view::npos &&
         hostpath::NonLocalReason(chunkPath).empty() &&
         hostpath::Clean(chunkPath) != ".";
}

}  // namespace

Error Comparison::Open(const std::string& dir, std::unique_ptr<Comparison>& out) {
  std::unique_ptr<Comparison> c(new Comparison(dir));
  if (Error err = files::OpenTarget(dir, c->target_)) return err;
  c->buffer_.reset(new char[kReadPiece]);
  out = std::move(c);
  return Error();
}

Comparison::~Comparison() {
  for (platform::FileHandle h : handles_) {
    // Opened for reading: a failure to close loses nothing.
    if (h != kNotOpen) files::Release(h);
  }
  platform::CloseTargetDir(target_);
}

platform::FileHandle Comparison::open(std::size_t index,
                                      std::string_view chunkPath) {
  if (index >= files_.size()) {
    files_.resize(index + 1);
    handles_.resize(index + 1, kNotOpen);
  }
  TreeFile& file = files_[index];
  // With no open handle, a status other than kMatch stops a second try. A file closed by End
  // normally still has kMatch, so a later payload or Finish opens it again.
  if (handles_[index] != kNotOpen || file.status != TreeStatus::kMatch) {
    return handles_[index];
  }
  if (!restorable(chunkPath)) {
    file.status = TreeStatus::kSkipped;
    return kNotOpen;
  }
  std::string rel = hostpath::Clean(chunkPath);
  std::string path = hostpath::Join(dir_, chunkPath);
  if (Error err = files::OpenForReading(target_, rel, path, handles_[index])) {
    handles_[index] = kNotOpen;
    if (err.IsMissing()) {
      file.status = TreeStatus::kMissing;
    } else {
      file.status = TreeStatus::kUnreadable;
      file.error = err.Text();
    }
  }
  return handles_[index];
}

void Comparison::close(std::size_t index) {
  if (index < handles_.size() && handles_[index] != kNotOpen) {
    files::Release(handles_[index]);
    handles_[index] = kNotOpen;
  }
}

void Comparison::Begin(std::size_t file, std::string_view path,
                       std::uint64_t offset) {
  comparing_ = open(file, path) != kNotOpen;
  current_ = file;
  currentPath_ = hostpath::Join(dir_, path);
  offset_ = offset;
}

void Comparison::Piece(std::string_view piece) {
  if (!comparing_) return;
  TreeFile& file = files_[current_];
  std::size_t got = 0;
  while (got < piece.size()) {
    std::size_t n = 0;
    if (Error err = files::ReadAt(handles_[current_], currentPath_, offset_ + got,
                                     buffer_.get() + got, piece.size() - got, n)) {
      file.status = TreeStatus::kUnreadable;
      file.error = err.Text();
      comparing_ = false;
      return;
    }
    // The tree's file ends here; the bytes of the piece from `got` on count as differing.
    if (n == 0) break;
    got += n;
  }
  std::uint64_t begin = offset_;
  std::uint64_t end = offset_ + piece.size();
  clearRange(file.differing, begin, end);
  // Equal pieces skip the byte scan. For 8 bytes at offset 100 of which 6 could be read and only
  // the third differs, the scan records 102 -> 103 and 106 -> 108.
  if (got < piece.size() || std::memcmp(buffer_.get(), piece.data(), got) != 0) {
    for (std::size_t i = 0; i < piece.size();) {
      if (i < got && buffer_[i] == piece[i]) {
        ++i;
        continue;
      }
      std::size_t j = i + 1;
      while (j < piece.size() && (j >= got || buffer_[j] != piece[j])) ++j;
      addRange(file.differing, begin + i, begin + j);
      i = j;
    }
  }
  offset_ = end;
}

void Comparison::End(std::size_t file) { close(file); }

void Comparison::Finish(const Report& report) {
  // Files that never had a Begin get an entry too, so the loop below can find them missing.
  files_.resize(report.files.size());
  handles_.resize(report.files.size(), kNotOpen);
  std::map<std::string, std::size_t> keys;
  for (std::size_t i = 0; i < report.files.size(); ++i) {
    const FileRecord& record = report.files[i];
    std::string_view path = report.Path(record);
    keys.emplace(hostpath::Clean(path), i);
    platform::FileHandle h = open(i, path);
    TreeFile& file = files_[i];
    if (h == kNotOpen) continue;
    std::int64_t size = 0;
    if (Error err = files::FileSize(h, hostpath::Join(dir_, path), size)) {
      file.status = TreeStatus::kUnreadable;
      file.error = err.Text();
    } else {
      file.size = static_cast<std::uint64_t>(size);
      // A file that only has surplus bytes at its end has no differing range; the size alone gives
      // it away.
      if (!file.differing.empty() || file.size != record.size) {
        file.status = TreeStatus::kDiffers;
      }
    }
    close(i);
  }
  walk(".", keys);
  std::sort(extra_.begin(), extra_.end());
}

void Comparison::walk(const std::string& rel,
                      const std::map<std::string, std::size_t>& keys) {
  std::vector<platform::DirEntry> entries;
  if (Error err = files::ListBelow(target_, rel, hostpath::Join(dir_, rel), entries)) {
    unlisted_.push_back(err.Text());
    return;
  }
  for (const platform::DirEntry& entry : entries) {
    // Leaves out a leading "./" so that the name can equal a cleaned key.
    std::string child = rel == "." ? entry.name : hostpath::Join(rel, entry.name);
    if (entry.kind == platform::EntryKind::kDirectory) {
      walk(child, keys);
    } else if (keys.count(child) == 0) {
      extra_.push_back(child);
    }
  }
}

std::uint64_t Comparison::Problems() const {
  // One unlisted directory, one missing file, one differing and one skipped make 3; extra files do
  // not count.
  std::uint64_t n = unlisted_.size();
  for (const TreeFile& f : files_) {
    n += f.status == TreeStatus::kMatch || f.status == TreeStatus::kSkipped ? 0 : 1;
  }
  return n;
}

std::uint64_t Comparison::Matching() const {
  // Entries start as kMatch and kDiffers is set in Finish, so the count means little before then.
  std::uint64_t n = 0;
  for (const TreeFile& f : files_) n += f.status == TreeStatus::kMatch ? 1 : 0;
  return n;
}

}  // namespace tarnwick::check
