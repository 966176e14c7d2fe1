// PathModel: what one platform's unpacker makes of the chunk paths of a
// stream when it restores into an empty target, path by path as they are
// first seen: which it refuses, which are other spellings of a file named
// before (they share its open file), which reach a file named before
// under another name (refused there: letter case and undecodable bytes on
// Windows), and which make one name both a file and a directory (the
// mkdir or the open fails). The lexical rules are pathrules' own; the rest
// is what the platform's file system does with names.
//
// The model keeps what it learns in the roles of the names in a
// PathNames table that its owner keeps (and that outlives the model), and
// names chunk paths by their numbers there, so that it copies no path.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tarnwick/check/path_names.h"

namespace tarnwick::check {

// The shortest lexically equivalent path by the rules of `flavour`
// (pathrules' Clean): the name under which the unpacker there keeps a file.
std::string CleanAs(Flavour flavour, std::string_view raw);

// The name under which a model keeps `cleaned` (a CleanAs result of
// `flavour`): itself, with every separator written "/". Windows writes
// its separators "\" and keeps no "/" in a name, so the change keeps
// distinct paths distinct; it lets a path be one name on both platforms.
std::string KeyOf(Flavour flavour, std::string cleaned);

// One thing wrong with a path: `stops` tells whether the unpacker fails on
// it (false for another spelling of a known file, which it accepts).
struct PathFinding {
  bool sameFile = false;  // an alias (kSameFile), else a refusal or conflict
  bool conflict = false;  // a file-and-directory conflict
  bool stops = true;
  std::string text;
};

// What one look at each byte of a plain path tells both models.
struct PlainLook {
  // Some rule of a platform's refusal may hold against it: it is longer
  // than a name may be, or holds a byte that a platform refuses in one.
  bool refusable;
  // Windows compares it as it is spelt: no ASCII capital, no byte of a
  // UTF-8 sequence.
  bool asSpelt;
  // The length of its directory, before its last "/"; npos when it has
  // none.
  std::size_t parent;
};
PlainLook LookAtPlain(std::string_view raw);

// The first sight of a chunk path, as the owner of the table works it out
// for one platform's model. A plain path (plainpath::IsPlain) is its own
// key on both platforms, and the lexical rules have nothing against it.
struct Sight {
  std::string_view raw;
  std::uint32_t spelling;    // raw's number in the table
  bool plain;
  PlainLook look;            // LookAtPlain(raw); unread unless plain
  std::string_view cleaned;  // CleanAs(flavour, raw); unread when plain
  NameKey key;               // KeyOf(flavour, cleaned); raw when plain
  std::uint32_t keyNumber;   // key's number in the table
};

class PathModel {
 public:
  PathModel(Flavour flavour, PathNames& names) : flavour_(flavour), names_(names) {}

  // The first sight of a chunk path: what is wrong with it, if anything.
  std::optional<PathFinding> See(const Sight& sight) {
    if (addsPlainFile(sight)) return std::nullopt;
    return seeByRules(sight);
  }

 private:
  // What seeByRules does with most paths, without its rules: a plain path
  // that no refusal can hold against and that the platform compares as it
  // is spelt, which no path has taken as a key, a file or a directory
  // before, in the directory of the last file added (or in none), becomes
  // a key and a file, with nothing wrong. True when it has; false, with
  // nothing changed, for any other path.
  bool addsPlainFile(const Sight& sight) {
    if (!sight.plain || sight.look.refusable ||
        (flavour_ == Flavour::kWindows && !sight.look.asSpelt)) {
      return false;
    }
    PlatformRoles& known = roles(sight.keyNumber);
    if (known.key != kNoName || known.file != kNoName || known.dir != kNoName) {
      return false;
    }
    std::size_t parent = sight.look.parent;
    if (parent != std::string_view::npos &&
        sight.key.name.substr(0, parent) != lastParent_) {
      return false;
    }
    known.key = sight.spelling;
    known.file = sight.spelling;
    return true;
  }
  std::optional<PathFinding> seeByRules(const Sight& sight);

  // Why the platform's unpacker refuses the path; empty when it does not,
  // as for every plain path whose look rules all refusals out.
  std::string_view refusal(const Sight& sight) const {
    return sight.plain && !sight.look.refusable ? std::string_view()
                                                : refusalByRules(sight);
  }
  std::string_view refusalByRules(const Sight& sight) const;
  // The name under which the file system knows the sight's key: on
  // Windows ASCII letters folded to lower case and undecodable bytes made
  // U+FFFD, as the system compares names (built in id_ where that differs
  // from the key); the key itself elsewhere, and for a plain path that
  // Windows compares as it is spelt.
  NameKey identity(const Sight& sight) {
    return flavour_ != Flavour::kWindows || (sight.plain && sight.look.asSpelt)
               ? sight.key
               : folded(sight.key);
  }
  NameKey folded(const NameKey& key);
  PlatformRoles& roles(std::uint32_t name) { return names_.At(name).On(flavour_); }
  std::string spelled(std::uint32_t number) const {
    return std::string(names_.Name(number));
  }

  Flavour flavour_;
  PathNames& names_;
  std::string id_;
  // The directory (an identity) of the last path that added a file: it
  // and every directory above it are known as directories and none as a
  // file, so a path in it has nothing to add or find above itself.
  std::string lastParent_;
};

}  // namespace tarnwick::check
