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

}  // namespace tarnwick::pathrules
