#include "tarnwick/extract/file_table.h"

#include <algorithm>
#include <utility>

#include "tarnwick/pathrules/rules.h"

namespace tarnwick {
namespace {

// Odd constants of 64 bits with their bits well mixed (from the golden
// ratio and from splitmix64), so that numbers that differ in a few low
// bits, as the inode numbers of files made one after another do, spread
// over the whole hash.
constexpr std::uint64_t kMixA = 0x9E3779B97F4A7C15u;
constexpr std::uint64_t kMixB = 0xBF58476D1CE4E5B9u;

std::uint64_t idHash(std::uint64_t index, std::uint32_t rest) {
  return (index + rest * kMixB) * kMixA;
}

std::uint64_t restHash(const platform::FileId& rest) {
  return ((rest.volume * kMixB) ^ rest.indexHigh ^
          (rest.volumeKnown ? 0 : kMixB)) * kMixA;
}

}  // namespace

FileTable::FileTable(pathrules::Flavour flavour, std::string dir,
                     std::size_t expected)
    : flavour_(flavour), dir_(std::move(dir)), names_(expected) {}

std::uint32_t FileTable::Add(const NameKey& key, std::size_t spot,
                             std::string_view path, const platform::FileId& id,
                             platform::FileHandle handle) {
  std::uint32_t number = names_.InsertAt(key, spot);
  std::uint32_t slot = 0;
  if (freeSlots_.empty()) {
    slot = static_cast<std::uint32_t>(open_.size());
    open_.emplace_back();
  } else {
    slot = freeSlots_.back();
    freeSlots_.pop_back();
  }
  OpenFile& file = open_[slot];
  file.handle = handle;
  file.position = 0;
  // A slot's path keeps its room for the next file.
  file.path.assign(path);
  file.number = number;
  State& state = names_.At(number);
  state.index = id.index;
  state.rest = restOf(id, true);
  state.open = slot;
  return number;
}

std::string FileTable::Path(std::uint32_t number) const {
  return pathrules::Join(flavour_, dir_, Key(number));
}

FileTable::OpenFile* FileTable::OpenOf(std::uint32_t number) {
  std::uint32_t slot = names_.At(number).open;
  return slot == kNone ? nullptr : &open_[slot];
}

void FileTable::Close(std::uint32_t number) {
  std::uint32_t& slot = names_.At(number).open;
  open_[slot].number = kNone;
  freeSlots_.push_back(slot);
  slot = kNone;
}

std::vector<std::uint32_t> FileTable::OpenNumbers() const {
  std::vector<std::uint32_t> numbers;
  for (const OpenFile& file : open_) {
    if (file.number != kNone) numbers.push_back(file.number);
  }
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

std::uint32_t FileTable::FindId(const platform::FileId& id) {
  for (; idsIndexed_ < names_.size(); ++idsIndexed_) {
    const State& state = names_.At(idsIndexed_);
    idIndex_.Add(idHash(state.index, state.rest), idsIndexed_);
  }
  std::uint32_t rest = restOf(id, false);
  if (rest == kNone) return kNone;
  // Several files are one only when a file of the run was removed behind
  // its back and the system gave its id to a new one: the last one counts.
  // The walk looks at every entry of the hash and takes none.
  std::uint32_t last = kNone;
  idIndex_.Find(idHash(id.index, rest), [&](std::uint32_t n) {
    const State& state = names_.At(n);
    if (state.index == id.index && state.rest == rest &&
        (last == kNone || n > last)) {
      last = n;
    }
    return false;
  });
  return last;
}

std::uint32_t FileTable::restOf(const platform::FileId& id, bool add) {
  platform::FileId rest = id;
  rest.index = 0;
  if (lastRest_ != kNone && rests_[lastRest_] == rest) return lastRest_;
  std::uint64_t hash = restHash(rest);
  std::uint32_t number =
      restIndex_.Find(hash, [&](std::uint32_t n) { return rests_[n] == rest; });
  if (number == kNone) {
    if (!add) return kNone;
    number = static_cast<std::uint32_t>(rests_.size());
    rests_.push_back(rest);
    restIndex_.Add(hash, number);
  }
  lastRest_ = number;
  return number;
}

}  // namespace tarnwick
