#include "tarnwick/pathrules/names.h"

#include <cstddef>

#include "tarnwick/messages/reasons.h"
#include "tarnwick/text/utf8.h"

namespace tarnwick::pathrules {
namespace {

constexpr std::size_t kMaxElement = 255;
constexpr std::size_t kMaxLinuxPath = 4095;
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

constexpr bool isAscii(char c) { return static_cast<unsigned char>(c) < 0x80; }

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

}  // namespace

void AppendNameOnDisk(Flavour flavour, std::string_view name, std::string& out) {
  std::size_t from = out.size();
  out.append(name);
  if (flavour != Flavour::kWindows) return;
  // Names are mostly ASCII: folded where they lie, up to the first byte
  // that is not.
  std::size_t i = 0;
  for (; i < name.size() && isAscii(name[i]); ++i) {
    out[from + i] = foldCase(name[i]);
  }
  if (i == name.size()) return;
  out.resize(from + i);
  while (i < name.size()) {
    if (isAscii(name[i])) {
      out.push_back(foldCase(name[i++]));
      continue;
    }
    char32_t point = 0;
    std::size_t n = utf8::Decode(name.substr(i), point);
    if (n == 0) {
      out.append(kReplacement);
      ++i;
      continue;
    }
    out.append(name.substr(i, n));
    i += n;
  }
}

std::string NameOnDisk(Flavour flavour, std::string_view name) {
  std::string out;
  AppendNameOnDisk(flavour, name, out);
  return out;
}

std::string_view ElementLengthReason(Flavour flavour, std::string_view elem) {
  // No byte makes more than one UTF-16 unit, so a short element is short
  // in both measures.
  if (elem.size() <= kMaxElement) return {};
  if (flavour == Flavour::kWindows) {
    return utf16Units(elem) > kMaxElement ? reasons::kLongElementUtf16
                                          : std::string_view();
  }
  return elem.size() > kMaxElement ? reasons::kLongElement : std::string_view();
}

std::string_view PathLengthReason(Flavour flavour, std::string_view rel) {
  if (flavour == Flavour::kWindows || rel.size() <= kMaxLinuxPath) return {};
  return reasons::kLongPath;
}

}  // namespace tarnwick::pathrules
