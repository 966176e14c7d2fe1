/*
 * Decides whether a chunk path is refused, in full by RefusePath or by a shortcut for paths of one
 * directory. TakenDirectory keeps the directory of a path that passed, and Judge then looks at the
 * last element alone and must answer as RefusePath would. When Judge returns false, the caller has
 * to clean and judge the whole path.
 */
#include "tarnwick/pathrules/refusal.h"

#include "tarnwick/messages/reasons.h"
#include "tarnwick/pathrules/path_posix.h"
#include "tarnwick/pathrules/path_windows.h"

namespace tarnwick::pathrules {

Refusal RefusePath(Flavour flavour, std::string_view chunkPath,
                   std::string_view cleaned) {
  std::string_view lexical =
      flavour == Flavour::kWindows
          ? windowspath::NonLocalReason(chunkPath, cleaned)
          : posixpath::NonLocalReason(chunkPath, cleaned);
  if (!lexical.empty()) return Refusal{Refusal::Stage::kPath, lexical, 0};
  // Sought in the cleaned path, so a zero byte in an element that ".." took away does not count.
  // In "a\0b/c" the separator after it is at 3, the length of the refused directory.
  std::size_t zero = cleaned.find('\0');
  if (zero != std::string_view::npos) {
    std::size_t end = cleaned.find(flavour == Flavour::kWindows
                                       ? windowspath::kSeparator
                                       : posixpath::kSeparator,
                                   zero);
    if (end != std::string_view::npos) {
      return Refusal{Refusal::Stage::kDirectory, reasons::kInvalidArgument, end};
    }
    return Refusal{Refusal::Stage::kFile, reasons::kInvalidArgument, 0};
  }
  if (cleaned == ".") {
    return Refusal{Refusal::Stage::kFile, reasons::kIsADirectory, 0};
  }
  return Refusal{};
}

namespace {

bool isSeparator(Flavour flavour, char c) {
  return c == '/' || (flavour == Flavour::kWindows && c == '\\');
}

// The length of `path`'s last element when it is an ordinary name
// (present, neither "." nor ".."), else 0.
std::size_t ordinaryLast(Flavour flavour, std::string_view path) {
  std::size_t begin = path.size();
  while (begin > 0 && !isSeparator(flavour, path[begin - 1])) --begin;
  std::string_view last = path.substr(begin);
  if (last.empty() || last == "." || last == "..") return 0;
  return last.size();
}

}  // namespace

// The flavour is not kept, so Judge must be given the same one.
void TakenDirectory::Take(Flavour flavour, std::string_view chunkPath,
                          std::string_view cleaned) {
  spelt_.clear();
  clean_.clear();
  std::size_t name = ordinaryLast(flavour, chunkPath);
  // A name alone leaves spelt_ empty, as for none: it needs no shortcut.
  if (name == 0) return;
  // An ordinary last element comes through cleaning unchanged, so one length cuts both: "a//b/f"
  // leaves "a//b/" and "a/b/".
  spelt_.assign(chunkPath.substr(0, chunkPath.size() - name));
  clean_.assign(cleaned.substr(0, cleaned.size() - name));
  cleanAsSpelt_ = spelt_ == clean_;
}

bool TakenDirectory::Judge(Flavour flavour, std::string_view chunkPath,
                           std::string& cleaned, Refusal& refusal) const {
  // The size test also keeps `name` from being empty, which ElementReason relies on.
  if (spelt_.empty() || chunkPath.size() <= spelt_.size() ||
      chunkPath.compare(0, spelt_.size(), spelt_) != 0) {
    return false;
  }
  std::string_view name = chunkPath.substr(spelt_.size());
  if (name == "." || name == "..") return false;
  bool zero = false;
  for (char c : name) {
    if (isSeparator(flavour, c)) return false;
    zero |= c == '\0';
  }
  // No false return follows, so `cleaned` and `refusal` are untouched until here.
  if (cleanAsSpelt_) {
    cleaned.assign(chunkPath);
  } else {
    cleaned.assign(clean_).append(name);
  }
  refusal = Refusal{};
  if (flavour == Flavour::kWindows) {
    std::string_view reason = windowspath::ElementReason(name);
    if (!reason.empty()) {
      refusal = Refusal{Refusal::Stage::kPath, reason, 0};
      return true;
    }
  }
  // The directory kept has passed, so the zero byte is in the file's own name and the stage is
  // kFile.
  if (zero) refusal = Refusal{Refusal::Stage::kFile, reasons::kInvalidArgument, 0};
  return true;
}

}  // namespace tarnwick::pathrules
