/*
 * Applies the Windows rules to paths by their text alone, with a drive or share prefix treated
 * apart from the elements after it. VolumeNameLen finds that prefix; Clean and Dir split the path
 * there, and Join uses it to notice a share that gluing has created. Results are written with
 * kSeparator, whichever separator came in.
 */
#include "path_windows.h"

#include <vector>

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

}  // namespace

// A drive counts 2 bytes. A share counts up to the end of its second name, so "\\srv\shr\x" gives
// 9; with either name missing or beginning with a dot there is no volume.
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

std::string Clean(std::string_view path) {
  std::size_t volume = VolumeNameLen(path);
  // Kept out of the element loop, so that no ".." can remove it: "C:\..\a" gives "C:\a".
  std::string out = withBackslashes(path.substr(0, volume));
  std::string_view rest = path.substr(volume);
  if (rest.empty()) {
    // A share prefix stands for the share's root; a drive alone stands
    // for that drive's current directory.
    if (volume > 2) return out;
    return out.append(".");
  }
  bool rooted = IsSeparator(rest[0]);
  std::vector<std::string_view> kept;
  std::size_t fixed = 0;  // leading ".." elements that nothing can remove
  std::size_t i = 0;
  while (i < rest.size()) {
    std::size_t j = i;
    while (j < rest.size() && !IsSeparator(rest[j])) ++j;
    std::string_view elem = rest.substr(i, j - i);
    i = j + 1;
    if (elem.empty() || elem == ".") continue;
    if (elem == "..") {
      if (kept.size() > fixed) {
        kept.pop_back();
      } else if (!rooted) {
        kept.push_back(elem);
        ++fixed;
      }
      continue;
    }
    kept.push_back(elem);
  }
  if (rooted) out.push_back(kSeparator);
  for (std::size_t k = 0; k < kept.size(); ++k) {
    if (k > 0) out.push_back(kSeparator);
    out.append(kept[k]);
  }
  // "C:a\.." has to become "C:.", since `out` already holds the drive and is not empty.
  if (!rooted && kept.empty()) out.push_back('.');
  return out;
}

std::string Join(std::string_view dir, std::string_view name) {
  if (name.empty()) return dir.empty() ? std::string() : Clean(dir);
  if (dir.empty()) return Clean(name);
  std::string joined(dir);
  // A separator after a bare drive would turn the relative "C:a" into the rooted "C:\a".
  if (dir.size() == 2 && dir[1] == ':') {
    return Clean(joined.append(name));
  }
  joined.push_back(kSeparator);
  joined = Clean(joined.append(name));
  // Gluing can form a share that neither part named: "\" and "srv\shr" make "\\srv\shr". Cleaning
  // the parts separately gives "\srv\shr" instead.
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
  // A share with nothing after it is its own directory, so no "." is added; "C:a" does give "C:.".
  if (dir == "." && volume > 2) return out;
  return out.append(dir);
}

}  // namespace tarnwick::windowspath
