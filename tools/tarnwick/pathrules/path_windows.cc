#include "tarnwick/pathrules/path_windows.h"

#include <array>

#include "tarnwick/messages/reasons.h"
#include "tarnwick/pathrules/path_elements.h"

namespace tarnwick::windowspath {
namespace {

bool isDriveLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

std::string withBackslashes(std::string_view path) {
  std::string out(path);
  for (char& c : out) {
    if (IsSeparator(c)) c = kSeparator;
  }
  return out;
}

bool beginsWithShare(std::string_view path) { return VolumeNameLen(path) > 2; }

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// Whether `name` is `upperName` (in upper case) but for the letter case
// of its ASCII letters.
bool sameUpper(std::string_view name, std::string_view upperName) {
  if (name.size() != upperName.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (upper(name[i]) != upperName[i]) return false;
  }
  return true;
}

// Whether a path element names one of the devices that Windows finds in
// every directory (CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM1-9, LPT1-9 and
// COM or LPT with a superscript 1, 2 or 3), in any letter case, with or
// without an extension and trailing blanks.
bool isDeviceName(std::string_view elem) {
  // Most names are ruled out by their first letter.
  if (elem.empty() || !MayBeginDeviceName(elem[0])) return false;
  std::size_t stem = elem.find('.');
  if (stem == std::string_view::npos) stem = elem.size();
  while (stem > 0 && elem[stem - 1] == ' ') --stem;
  std::string_view name = elem.substr(0, stem);
  static constexpr std::string_view kDevices[] = {"CON", "PRN", "AUX",
                                                  "NUL", "CONIN$", "CONOUT$"};
  for (std::string_view device : kDevices) {
    if (sameUpper(name, device)) return true;
  }
  if (!sameUpper(name.substr(0, 3), "COM") &&
      !sameUpper(name.substr(0, 3), "LPT")) {
    return false;
  }
  std::string_view digit = name.substr(3);
  // The superscript digits in UTF-8.
  return (digit.size() == 1 && digit[0] >= '1' && digit[0] <= '9') ||
         digit == "\xC2\xB9" || digit == "\xC2\xB2" || digit == "\xC2\xB3";
}

// What a byte is to a name on Windows: a colon (a stream of a file), or a
// character that Windows refuses in names, the controls and < > " | ? *
// (the separators are the path's). The zero byte is every system's
// concern (refusal.h).
enum : unsigned char { kColon = 1, kForbidden = 2 };

constexpr std::array<unsigned char, 256> kByteKinds = [] {
  std::array<unsigned char, 256> kinds{};
  for (int c = 1; c < 0x20; ++c) kinds[c] = kForbidden;
  for (char c : std::string_view("<>\"|?*")) {
    kinds[static_cast<unsigned char>(c)] = kForbidden;
  }
  kinds[':'] = kColon;
  return kinds;
}();

// ElementReason of `elem`, whose bytes' kinds (kByteKinds) are `kinds`
// together.
std::string_view elementReason(std::string_view elem, unsigned kinds) {
  if ((kinds & kColon) != 0) return reasons::kFileStream;
  if (isDeviceName(elem)) return reasons::kDevice;
  // Windows drops trailing dots and blanks, so "f." would reach "f".
  if (elem.back() == '.' || elem.back() == ' ') return reasons::kDotOrBlank;
  if ((kinds & kForbidden) != 0) return reasons::kForbiddenCharacter;
  return {};
}

}  // namespace

std::string_view ElementReason(std::string_view elem) {
  unsigned kinds = 0;
  for (char c : elem) kinds |= kByteKinds[static_cast<unsigned char>(c)];
  return elementReason(elem, kinds);
}

std::size_t VolumeNameLen(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':' && isDriveLetter(path[0])) return 2;
  if (path.size() < 2 || !IsSeparator(path[0]) || !IsSeparator(path[1])) {
    return 0;
  }
  std::size_t server = 2;
  std::size_t serverEnd = server;
  while (serverEnd < path.size() && !IsSeparator(path[serverEnd])) {
    ++serverEnd;
  }
  if (serverEnd == server || path[server] == '.') return 0;
  std::size_t share = serverEnd + 1;
  if (share >= path.size() || IsSeparator(path[share]) || path[share] == '.') {
    return 0;
  }
  std::size_t shareEnd = share;
  while (shareEnd < path.size() && !IsSeparator(path[shareEnd])) ++shareEnd;
  return shareEnd;
}

void CleanInto(std::string_view path, std::string& out) {
  std::size_t volume = VolumeNameLen(path);
  out = withBackslashes(path.substr(0, volume));
  std::string_view rest = path.substr(volume);
  if (rest.empty()) {
    // A share prefix stands for the share's root; a drive alone stands
    // for that drive's current directory.
    if (volume <= 2) out.push_back('.');
    return;
  }
  pathelements::AppendClean<IsSeparator>(out, rest, kSeparator);
  if (out.size() == volume) out.push_back('.');
}

std::string Clean(std::string_view path) {
  std::string out;
  CleanInto(path, out);
  return out;
}

std::string_view NonLocalReason(std::string_view path) {
  return NonLocalReason(path, Clean(path));
}

std::string_view NonLocalReason(std::string_view path, std::string_view cleaned) {
  if (path.empty()) return {};
  if (IsSeparator(path[0])) return reasons::kAbsolutePath;
  if (VolumeNameLen(path) > 0) return reasons::kVolumeName;
  if (pathelements::ClimbsOut<IsSeparator>(cleaned)) {
    return reasons::kOutside;
  }
  if (cleaned == ".") return {};
  // Each element's bytes are looked at once, as its end is sought.
  std::size_t start = 0;
  unsigned kinds = 0;
  for (std::size_t i = 0; i <= cleaned.size(); ++i) {
    if (i < cleaned.size() && cleaned[i] != kSeparator) {
      kinds |= kByteKinds[static_cast<unsigned char>(cleaned[i])];
      continue;
    }
    std::string_view reason = elementReason(cleaned.substr(start, i - start), kinds);
    if (!reason.empty()) return reason;
    start = i + 1;
    kinds = 0;
  }
  return {};
}

std::string Join(std::string_view dir, std::string_view name) {
  if (name.empty()) return dir.empty() ? std::string() : Clean(dir);
  if (dir.empty()) return Clean(name);
  if (dir == ".") {
    return pathelements::CleanBelowDot<IsSeparator>(name, kSeparator);
  }
  std::string joined(dir);
  if (dir.size() == 2 && dir[1] == ':') {
    return Clean(joined.append(name));
  }
  joined.push_back(kSeparator);
  joined = Clean(joined.append(name));
  if (!beginsWithShare(joined)) return joined;
  std::string head = Clean(dir);
  if (beginsWithShare(head)) return joined;
  if (!IsSeparator(head.back())) head.push_back(kSeparator);
  return head.append(Clean(name));
}

std::string Dir(std::string_view path) {
  std::size_t volume = VolumeNameLen(path);
  std::size_t i = path.size();
  while (i > volume && !IsSeparator(path[i - 1])) --i;
  std::string dir = Clean(path.substr(volume, i - volume));
  std::string out = withBackslashes(path.substr(0, volume));
  if (dir == "." && volume > 2) return out;
  return out.append(dir);
}

}  // namespace tarnwick::windowspath
