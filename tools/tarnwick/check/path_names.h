// PathNames: every name that the check of a stream meets, in one
// NameTable: the chunk paths as the stream spells them, each platform's
// keys (the names under which its unpacker keeps files), the names its
// file system compares (identities), and the directories above them. A
// name carries what it is in each of those roles. Most paths play every
// role under the same bytes ("d/f" is its own key on both platforms and
// its own identity), so that one lookup finds all that is known of them.
#pragma once

#include <cstdint>

#include "tarnwick/index/name_table.h"

namespace tarnwick::check {

enum class Flavour { kPosix, kWindows };

#ifdef _WIN32
inline constexpr Flavour kHostFlavour = Flavour::kWindows;
#else
inline constexpr Flavour kHostFlavour = Flavour::kPosix;
#endif

inline constexpr std::uint32_t kNoName = FlatIndex::kNone;

// What a name is to one platform's model; each value is the number of a
// spelling (a name used as a chunk path), kNoName when the role is not
// taken.
struct PlatformRoles {
  std::uint32_t key = kNoName;   // a key: its first spelling
  std::uint32_t file = kNoName;  // an identity: the spelling that made the file
  std::uint32_t dir = kNoName;   // an identity: the spelling of the first file below
};

struct NameRoles {
  // As a chunk path: its file's number (an index into Report::files).
  std::uint32_t spelled = kNoName;
  // As the host's key: the number of the file kept under it.
  std::uint32_t hostFile = kNoName;
  PlatformRoles posix;
  PlatformRoles windows;

  PlatformRoles& On(Flavour flavour) {
    return flavour == Flavour::kWindows ? windows : posix;
  }
};

using PathNames = NameTable<NameRoles>;

}  // namespace tarnwick::check
