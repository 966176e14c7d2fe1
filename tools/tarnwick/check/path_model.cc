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
void forEachElement(const std::string& key, char separator, Each each) {
  std::size_t i = 0;
  while (i <= key.size()) {
    std::size_t j = key.find(separator, i);
    if (j == std::string::npos) j = key.size();
    each(std::string_view(key).substr(i, j - i));
    i = j + 1;
  }
}

}  // namespace

std::string PathModel::refusal(std::string_view raw,
                               const std::string& key) const {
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

std::string PathModel::identity(const std::string& key) const {
  if (flavour_ != Flavour::kWindows) return key;
  std::string id;
  id.reserve(key.size());
  std::string_view text(key);
  for (std::size_t i = 0; i < text.size();) {
    char32_t point = 0;
    std::size_t n = utf8::Decode(text.substr(i), point);
    if (n == 0) {
      id.append(kReplacement);
      ++i;
      continue;
    }
    if (n == 1 && text[i] >= 'a' && text[i] <= 'z') {
      id.push_back(static_cast<char>(text[i] - 'a' + 'A'));
    } else {
      id.append(text.substr(i, n));
    }
    i += n;
  }
  return id;
}

std::vector<PathFinding> PathModel::See(std::string_view raw) {
  bool windows = flavour_ == Flavour::kWindows;
  std::string key = windows ? windowspath::Clean(raw) : posixpath::Clean(raw);
  std::string refused = refusal(raw, key);
  if (!refused.empty()) {
    return {PathFinding{false, false, true, texts::kRefused + refused}};
  }
  if (auto known = keys_.find(key); known != keys_.end()) {
    if (known->second == raw) return {};
    return {PathFinding{true, false, false, texts::kSpellingOf + known->second}};
  }
  keys_.emplace(key, std::string(raw));
  std::string id = identity(key);
  if (auto known = files_.find(id); known != files_.end()) {
    return {PathFinding{true, false, true, texts::kSameFileAs + known->second}};
  }
  if (auto below = dirs_.find(id); below != dirs_.end()) {
    return {PathFinding{false, true, true, texts::kDirectoryOf + below->second}};
  }
  std::vector<PathFinding> found;
  for (std::size_t end = id.find(separator()); end != std::string::npos;
       end = id.find(separator(), end + 1)) {
    std::string dir = id.substr(0, end);
    if (auto file = files_.find(dir); file != files_.end() && found.empty()) {
      found.push_back(PathFinding{false, true, true, texts::kBelowFile + file->second});
    }
    dirs_.emplace(std::move(dir), std::string(raw));
  }
  if (found.empty()) files_.emplace(std::move(id), std::string(raw));
  return found;
}

}  // namespace tarnwick::check
