#include "tarnwick/check/path_model.h"

#include "tarnwick/check/texts.h"
#include "tarnwick/messages/reasons.h"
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

// The UTF-16 units of `text` as Windows receives it: each byte that
// belongs to no UTF-8 sequence becomes U+FFFD, one unit.
std::size_t utf16Units(std::string_view text) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < text.size();) {
    char32_t point = 0;
    std::size_t n = utf8::Decode(text.substr(i), point);
    units += n != 0 && point >= 0x10000 ? 2 : 1;
    i += n == 0 ? 1 : n;
  }
  return units;
}

// Whether Windows refuses a character in a name: the controls and
// < > " | ? * (the colon and the separators are the path rules' concern).
bool forbiddenOnWindows(char c) {
  auto u = static_cast<unsigned char>(c);
  return (u >= 1 && u < 0x20) || c == '<' || c == '>' || c == '"' ||
         c == '|' || c == '?' || c == '*';
}

template <typename Each>
void forEachElement(std::string_view key, char separator, Each each) {
  std::size_t i = 0;
  while (i <= key.size()) {
    std::size_t j = key.find(separator, i);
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

std::string PathModel::refusal(std::string_view raw,
                               std::string_view key) const {
  bool windows = flavour_ == Flavour::kWindows;
  if (raw.find('\0') != std::string_view::npos) {
    return reasons::kInvalidArgument;
  }
  std::string_view lexical = windows ? windowspath::NonLocalReason(raw)
                                     : posixpath::NonLocalReason(raw);
  if (!lexical.empty()) return std::string(lexical);
  if (key == ".") return texts::kTargetItself;
  if (!windows && key.size() > kMaxLinuxPath) return texts::kLongPath;
  std::string reason;
  forEachElement(key, separator(), [&](std::string_view elem) {
    if (!reason.empty()) return;
    if (windows) {
      for (char c : elem) {
        if (forbiddenOnWindows(c)) reason = texts::kForbiddenCharacter;
      }
      if (reason.empty() && utf16Units(elem) > kMaxElement) {
        reason = texts::kLongElementUtf16;
      }
    } else if (elem.size() > kMaxElement) {
      reason = texts::kLongElement;
    }
  });
  return reason;
}

NameTable::Key PathModel::identity(const NameTable::Key& key) {
  if (flavour_ != Flavour::kWindows) return key;
  std::string_view name = key.name;
  id_.clear();
  for (std::size_t i = 0; i < name.size();) {
    char32_t point = 0;
    std::size_t n = utf8::Decode(name.substr(i), point);
    if (n == 0) {
      id_.append(kReplacement);
      ++i;
      continue;
    }
    if (n == 1 && name[i] >= 'a' && name[i] <= 'z') {
      id_.push_back(static_cast<char>(name[i] - 'a' + 'A'));
    } else {
      id_.append(name.substr(i, n));
    }
    i += n;
  }
  return NameTable::Key::Of(id_, key);
}

std::vector<PathFinding> PathModel::See(std::string_view raw,
                                       std::uint32_t spelling,
                                       const NameTable::Key& key) {
  std::string refused = refusal(raw, key.name);
  if (!refused.empty()) {
    return {PathFinding{false, false, true, texts::kRefused + refused}};
  }
  bool added = false;
  std::uint32_t known = keys_.Insert(key, spelling, added);
  if (!added) {
    return {PathFinding{true, false, false,
                        texts::kSpellingOf + std::string(spellingOf(keys_, known))}};
  }
  NameTable::Key id = identity(key);
  // Where the identity is the key itself, a new key is no known file.
  if (flavour_ == Flavour::kWindows) {
    if (std::uint32_t file = files_.Find(id); file != NameTable::kNone) {
      return {PathFinding{true, false, true,
                          texts::kSameFileAs + std::string(spellingOf(files_, file))}};
    }
  }
  if (std::uint32_t below = dirs_.Find(id); below != NameTable::kNone) {
    return {PathFinding{false, true, true,
                        texts::kDirectoryOf + std::string(spellingOf(dirs_, below))}};
  }
  std::vector<PathFinding> found;
  std::size_t last = id.name.rfind(separator());
  if (last != std::string_view::npos && id.name.substr(0, last) != lastParent_) {
    for (std::size_t end = id.name.find(separator()); end != std::string_view::npos;
         end = id.name.find(separator(), end + 1)) {
      NameTable::Key dir(id.name.substr(0, end));
      std::uint32_t file = files_.Find(dir);
      if (file != NameTable::kNone && found.empty()) {
        found.push_back(PathFinding{
            false, true, true,
            texts::kBelowFile + std::string(spellingOf(files_, file))});
      }
      dirs_.Insert(dir, spelling, added);
    }
    if (found.empty()) lastParent_.assign(id.name.substr(0, last));
  }
  if (found.empty()) files_.Insert(id, spelling, added);
  return found;
}

}  // namespace tarnwick::check
