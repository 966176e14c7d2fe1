#include "tarnwick/pathrules/path_plain.h"

#include "tarnwick/pathrules/byte_classes.h"
#include "tarnwick/pathrules/path_elements.h"
#include "tarnwick/pathrules/path_posix.h"
#include "tarnwick/pathrules/path_windows.h"

namespace tarnwick::plainpath {
namespace {

// What a byte of a path is to IsPlain's one pass: the end of an element;
// a byte that no plain path holds (the other separator of Windows); or a
// byte that lets a rule refuse the element that holds it: a colon
// anywhere (a stream name), a dot or blank at its end ("." and "..", and
// the dot or blank that Windows drops), a letter at its start that may
// begin a device name. An element with none of the last three in those
// places, and not empty, passes every rule; any other element is put to
// the rules themselves.
constexpr unsigned char kEnd = 1;
constexpr unsigned char kOut = 2;
constexpr unsigned char kColon = 4;
constexpr unsigned char kDotOrBlank = 8;
constexpr unsigned char kInitial = 16;
constexpr pathrules::ByteClassTable kByteClass =
    pathrules::ByteClasses([](char c) -> unsigned char {
      if (c == posixpath::kSeparator) return kEnd;
      if (windowspath::IsSeparator(c)) return kOut;
      return (c == ':' ? kColon : 0) |
             (c == '.' || c == ' ' ? kDotOrBlank : 0) |
             (windowspath::MayBeginDeviceName(c) ? kInitial : 0);
    });

unsigned char classOf(char c) { return pathrules::ClassOf(kByteClass, c); }

// Whether the element `elem` is its own cleaned element and an ordinary
// file name to Windows; `seen` is the classes of its bytes together.
bool plainElement(std::string_view elem, unsigned char seen) {
  bool ruled = !elem.empty() && (seen & kColon) == 0 &&
               (classOf(elem.back()) & kDotOrBlank) == 0 &&
               (classOf(elem.front()) & kInitial) == 0;
  return ruled || (pathelements::IsCleanElement(elem) &&
                   windowspath::ElementReason(elem).empty());
}

}  // namespace

bool IsPlain(std::string_view path) {
  if (path.empty()) return false;
  std::size_t start = 0;
  unsigned char seen = 0;
  for (std::size_t i = 0; i < path.size(); ++i) {
    unsigned char c = classOf(path[i]);
    if ((c & (kEnd | kOut)) == 0) {
      seen |= c;
      continue;
    }
    if (c == kOut || !plainElement(path.substr(start, i - start), seen)) {
      return false;
    }
    start = i + 1;
    seen = 0;
  }
  return plainElement(path.substr(start), seen);
}

}  // namespace tarnwick::plainpath
