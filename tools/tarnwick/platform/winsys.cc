/*
 * Carries text between UTF-8 and UTF-16 by way of single code points, chooses the spelling of long
 * paths, and decides when a file is made sparse. From UTF-8, each code point is decoded, then
 * stored as one or two units in a fixed buffer; the whole-string conversion repeats this until its
 * input is used up. The way back joins surrogate pairs before encoding.
 */
#include "tarnwick/platform/winsys.h"

#include <iterator>

#include "tarnwick/text/utf8.h"

namespace tarnwick::winsys {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The code point at the start of `text` (not empty), and in `len` the
// bytes it took; a byte that begins no well-formed sequence decodes to
// U+FFFD alone.
char32_t decodeUtf8(std::string_view text, std::size_t& len) {
  char32_t point = 0;
  len = utf8::Decode(text, point);
  if (len != 0) return point;
  // Callers advance by this length, so 0 would keep them on the bad byte forever.
  len = 1;
  return kReplacement;
}

// Stores the UTF-16 of `cp` at `out`, which has room for two units, and
// returns the number of units it took.
std::size_t putUtf16(char16_t* out, char32_t cp) {
  if (cp < 0x10000) {
    out[0] = static_cast<char16_t>(cp);
    return 1;
  }
  // U+1F600 leaves 0xF600: the upper ten bits, 0x3D, give 0xD83D and the lower ten, 0x200, give
  // 0xDE00.
  cp -= 0x10000;
  out[0] = static_cast<char16_t>(0xD800 + (cp >> 10));
  out[1] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  return 2;
}

void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

bool isHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

bool isDriveAbsolute(std::u16string_view path) {
  return path.size() >= 3 &&
         ((path[0] >= u'A' && path[0] <= u'Z') ||
          (path[0] >= u'a' && path[0] <= u'z')) &&
         path[1] == u':' && path[2] == u'\\';
}

// "\\server\share...", as opposed to the other paths that begin with two
// backslashes: "\\?\" (extended-length already) and "\\.\" (devices).
bool isShare(std::u16string_view path) {
  return path.size() >= 3 && path[0] == u'\\' && path[1] == u'\\' &&
         path[2] != u'?' && path[2] != u'.' && path[2] != u'\\';
}

}  // namespace

std::size_t Utf16PieceFromUtf8(std::string_view& text, char16_t* out,
                               std::size_t room) {
  std::size_t n = 0;
  // A code point's size is unknown until it is decoded, so two free units are required even when
  // one would do. As n never exceeds room, the unsigned difference cannot wrap.
  while (!text.empty() && room - n >= 2) {
    std::size_t len;
    n += putUtf16(out + n, decodeUtf8(text, len));
    text.remove_prefix(len);
  }
  return n;
}

std::u16string Utf16FromUtf8(std::string_view text) {
  std::u16string out;
  // Enough for any input: one to three bytes give one unit, four give two, and a bad byte gives
  // one.
  out.reserve(text.size());
  char16_t piece[256];
  while (!text.empty()) {
    out.append(piece, Utf16PieceFromUtf8(text, piece, std::size(piece)));
  }
  return out;
}

std::string Utf8FromUtf16(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if (isHighSurrogate(c) && i + 1 < text.size() &&
        isLowSurrogate(text[i + 1])) {
      char32_t cp = 0x10000 + ((char32_t{c} - char32_t{0xD800}) << 10) +
                    (char32_t{text[i + 1]} - char32_t{0xDC00});
      appendUtf8(out, cp);
      // The low half is used up too; otherwise it would come out again as U+FFFD.
      ++i;
    } else if (isHighSurrogate(c) || isLowSurrogate(c)) {
      appendUtf8(out, kReplacement);
    } else {
      appendUtf8(out, c);
    }
  }
  return out;
}

std::u16string SystemPath(std::u16string_view path,
                          std::u16string_view full) {
  if (full.size() < kLongPath) return std::u16string(path);
  if (isDriveAbsolute(full)) return u"\\\\?\\" + std::u16string(full);
  // Dropping one of the two leading backslashes leaves "\server\share", which follows "UNC"
  // directly.
  if (isShare(full)) return u"\\\\?\\UNC" + std::u16string(full.substr(1));
  return std::u16string(path);
}

void PrepareWriteAt(GapFile& file, std::uint64_t offset) {
  std::uint64_t size;
  // At size 100, offset 100 merely appends, while 101 leaves a gap. An unknown size leaves the
  // file alone.
  if (file.Size(size) && offset > size) file.MakeSparse();
}

}  // namespace tarnwick::winsys
