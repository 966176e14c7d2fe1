#include "tarnwick/check/path_model.h"

#include <algorithm>

#include "tarnwick/check/texts.h"
#include "tarnwick/messages/reasons.h"
#include "tarnwick/pathrules/byte_classes.h"
#include "tarnwick/pathrules/path_posix.h"
#include "tarnwick/pathrules/path_windows.h"
#include "tarnwick/text/utf8.h"

namespace tarnwick::check {
namespace {

// Longest name of one element that the file systems take: 255 bytes on
// Linux, 255 UTF-16 units on Windows; and the longest path that Linux
// resolves in one call, less its terminating zero byte.
constexpr std::size_t kMaxElement = 255;
constexpr std::size_t kMaxLinuxPath = 4095;

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Whether a byte stands for itself in UTF-8 (its one-byte sequences).
constexpr bool isAscii(char c) { return static_cast<unsigned char>(c) < 0x80; }

// An ASCII letter in the case in which Windows compares names.
constexpr char foldCase(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The UTF-16 units of `text` as Windows receives it: each byte that
// belongs to no UTF-8 sequence becomes U+FFFD, one unit.
std::size_t utf16Units(std::string_view text) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < text.size();) {
    if (isAscii(text[i])) {
      ++units;
      ++i;
      continue;
    }
    char32_t point = 0;
    std::size_t n = utf8::Decode(text.substr(i), point);
    units += n != 0 && point >= 0x10000 ? 2 : 1;
    i += n == 0 ? 1 : n;
  }
  return units;
}

// Whether Windows refuses a character in a name: the controls and
// < > " | ? * (the colon and the separators are the path rules' concern).
constexpr bool forbiddenOnWindows(char c) {
  auto u = static_cast<unsigned char>(c);
  return (u >= 1 && u < 0x20) || c == '<' || c == '>' || c == '"' ||
         c == '|' || c == '?' || c == '*';
}

// What each byte value is to LookAtPlain: one that a platform refuses in
// a name, and one that Windows compares as another (foldCase, and the
// bytes of UTF-8 sequences, which may not decode).
constexpr unsigned char kRefusable = 1;
constexpr unsigned char kCompared = 2;
constexpr pathrules::ByteClassTable kByteClass =
    pathrules::ByteClasses([](char c) -> unsigned char {
      return (c == '\0' || forbiddenOnWindows(c) ? kRefusable : 0) |
             (!isAscii(c) || foldCase(c) != c ? kCompared : 0);
    });

// Calls each(element) for the elements of a key, in order.
template <typename Each>
void forEachElement(std::string_view key, Each each) {
  std::size_t i = 0;
  while (i <= key.size()) {
    std::size_t j = key.find('/', i);
    if (j == std::string_view::npos) j = key.size();
    each(key.substr(i, j - i));
    i = j + 1;
  }
}

}  // namespace

std::string CleanAs(Flavour flavour, std::string_view raw) {
  return flavour == Flavour::kWindows ? windowspath::Clean(raw)
                                      : posixpath::Clean(raw);
}

std::string KeyOf(Flavour flavour, std::string cleaned) {
  if (flavour == Flavour::kWindows) {
    for (char& c : cleaned) {
      if (c == windowspath::kSeparator) c = '/';
    }
  }
  return cleaned;
}

PlainLook LookAtPlain(std::string_view raw) {
  unsigned char seen = 0;
  std::size_t parent = std::string_view::npos;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    seen |= pathrules::ClassOf(kByteClass, raw[i]);
    parent = raw[i] == '/' ? i : parent;
  }
  // A name has no more UTF-16 units than bytes, so no length limit holds
  // against a path within the limit of one element.
  return PlainLook{raw.size() > kMaxElement || (seen & kRefusable) != 0,
                   (seen & kCompared) == 0, parent};
}

std::string_view PathModel::refusalByRules(const Sight& sight) const {
  bool windows = flavour_ == Flavour::kWindows;
  std::string_view key = sight.key.name;
  if (sight.raw.find('\0') != std::string_view::npos) {
    return reasons::kInvalidArgument;
  }
  // A plain path passes the lexical rules and is no ".".
  if (!sight.plain) {
    std::string_view lexical =
        windows ? windowspath::NonLocalReason(sight.raw, sight.cleaned)
                : posixpath::NonLocalReason(sight.raw, sight.cleaned);
    if (!lexical.empty()) return lexical;
    if (key == ".") return texts::kTargetItself;
  }
  if (!windows && key.size() > kMaxLinuxPath) return texts::kLongPath;
  std::string_view reason;
  forEachElement(key, [&](std::string_view elem) {
    if (!reason.empty()) return;
    if (windows) {
      if (std::any_of(elem.begin(), elem.end(), forbiddenOnWindows)) {
        reason = texts::kForbiddenCharacter;
      } else if (utf16Units(elem) > kMaxElement) {
        reason = texts::kLongElementUtf16;
      }
    } else if (elem.size() > kMaxElement) {
      reason = texts::kLongElement;
    }
  });
  return reason;
}

NameKey PathModel::folded(const NameKey& key) {
  std::string_view name = key.name;
  // The bytes before the first that the system compares otherwise.
  std::size_t same = 0;
  while (same < name.size() && isAscii(name[same]) &&
         foldCase(name[same]) == name[same]) {
    ++same;
  }
  if (same == name.size()) return key;
  id_.assign(name.substr(0, same));
  for (std::size_t i = same; i < name.size();) {
    if (isAscii(name[i])) {
      id_.push_back(foldCase(name[i++]));
      continue;
    }
    char32_t point = 0;
    std::size_t n = utf8::Decode(name.substr(i), point);
    if (n == 0) {
      id_.append(kReplacement);
      ++i;
      continue;
    }
    id_.append(name.substr(i, n));
    i += n;
  }
  return NameKey::Of(id_, key);
}

std::optional<PathFinding> PathModel::seeByRules(const Sight& sight) {
  if (std::string_view refused = refusal(sight); !refused.empty()) {
    return PathFinding{false, false, true,
                       texts::kRefused + std::string(refused)};
  }
  std::uint32_t known = sight.keyNumber;
  if (std::uint32_t first = roles(known).key; first != kNoName) {
    return PathFinding{true, false, false, texts::kSpellingOf + spelled(first)};
  }
  roles(known).key = sight.spelling;
  NameKey id = identity(sight);
  // identity() hands back the key itself when the system compares it as
  // it is.
  std::uint32_t self =
      id.name.data() == sight.key.name.data() ? known : names_.Insert(id);
  const PlatformRoles& it = roles(self);
  if (it.file != kNoName) {
    return PathFinding{true, false, true, texts::kSameFileAs + spelled(it.file)};
  }
  if (it.dir != kNoName) {
    return PathFinding{false, true, true, texts::kDirectoryOf + spelled(it.dir)};
  }
  std::optional<PathFinding> found;
  std::size_t last = id.name.rfind('/');
  if (last != std::string_view::npos && id.name.substr(0, last) != lastParent_) {
    for (std::size_t end = id.name.find('/'); end != std::string_view::npos;
         end = id.name.find('/', end + 1)) {
      PlatformRoles& dir = roles(names_.Insert(NameKey(id.name.substr(0, end))));
      if (dir.file != kNoName && !found) {
        found = PathFinding{false, true, true,
                            texts::kBelowFile + spelled(dir.file)};
      }
      if (dir.dir == kNoName) dir.dir = sight.spelling;
    }
    if (!found) lastParent_.assign(id.name.substr(0, last));
  }
  if (!found) roles(self).file = sight.spelling;
  return found;
}

}  // namespace tarnwick::check
