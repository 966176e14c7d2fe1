#include "tarnwick/platform/winsys.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace tarnwick::winsys {
namespace {

TEST(Winsys, Utf16FromUtf8) {
  struct Case {
    std::string utf8;
    std::u16string want;
  };
  const Case cases[] = {
      {"", u""},
      {"a/b\\c", u"a/b\\c"},
      {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
      {"\xC3\xA9", u"\u00E9"},
      {"\xE2\x82\xAC", u"\u20AC"},
      {"\xED\x9F\xBF", u"\uD7FF"},  // last code point before the surrogates
      {"\xEE\x80\x80", u"\uE000"},  // first one after them
      {"\xEF\xBF\xBF", u"\uFFFF"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},
      {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
      // Every byte outside a valid sequence is one U+FFFD.
      {"\x80", u"\uFFFD"},
      {"a\xBF" "b", u"a\uFFFDb"},
      {"\xFF\xFE", u"\uFFFD\uFFFD"},
      {"\xC0\x80", u"\uFFFD\uFFFD"},              // overlong
      {"\xC1\xBF", u"\uFFFD\uFFFD"},              // overlong
      {"\xE0\x80\x80", u"\uFFFD\uFFFD\uFFFD"},    // overlong
      {"\xF0\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // overlong
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},    // encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\xF5\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"\xE2\x82" "A", u"\uFFFD\uFFFDA"},         // cut short by a letter
      {"\xE2\x82", u"\uFFFD\uFFFD"},              // cut short by the end
      {"\xF0\x9F\x98", u"\uFFFD\uFFFD\uFFFD"},
      {"\xC3\xC3\xA9", u"\uFFFD\u00E9"},          // a new lead byte restarts
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf16FromUtf8(c.utf8), c.want) << ::testing::PrintToString(c.utf8);
  }
}

// Pieces of every size join to the whole conversion; none overruns its
// room or ends between the two halves of a surrogate pair.
TEST(Winsys, Utf16PieceFromUtf8) {
  const std::string text =
      "a\xF0\x9F\x98\x80\xC3\xA9\xFF" "b\xE2\x82\xAC\xF0\x9F\x98\x80\xF0\x9F";
  const std::u16string whole = Utf16FromUtf8(text);
  for (std::size_t room = 2; room <= 6; ++room) {
    SCOPED_TRACE(room);
    std::string_view left = text;
    std::u16string joined;
    while (!left.empty()) {
      char16_t piece[6];
      std::size_t n = Utf16PieceFromUtf8(left, piece, room);
      ASSERT_GT(n, 0u);
      ASSERT_LE(n, room);
      EXPECT_FALSE(piece[n - 1] >= 0xD800 && piece[n - 1] <= 0xDBFF);
      joined.append(piece, n);
    }
    EXPECT_EQ(joined, whole);
  }
}

TEST(Winsys, Utf8FromUtf16) {
  struct Case {
    std::u16string utf16;
    std::string want;
  };
  const Case cases[] = {
      {u"", ""},
      {u"The system cannot find the path specified.",
       "The system cannot find the path specified."},
      {u"\u00E9\u20AC", "\xC3\xA9\xE2\x82\xAC"},
      {u"\U0001F600", "\xF0\x9F\x98\x80"},
      {std::u16string(1, char16_t{0xD83D}), "\xEF\xBF\xBD"},
      {std::u16string(1, char16_t{0xDE00}), "\xEF\xBF\xBD"},
      {std::u16string{char16_t{0xD83D}, u'x'}, "\xEF\xBF\xBDx"},
      {std::u16string{char16_t{0xDE00}, char16_t{0xD83D}},
       "\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8FromUtf16(c.utf16), c.want) << c.want;
  }
}

TEST(Winsys, ValidTextSurvivesTheRoundTrip) {
  const std::string text = "dir/\xC3\xA9t\xC3\xA9/\xE2\x82\xAC/\xF0\x9F\x98\x80";
  EXPECT_EQ(Utf8FromUtf16(Utf16FromUtf8(text)), text);
}

// A path and its full form as the system resolves it: the full form
// decides, and a long one is handed over in its extended-length form.
TEST(Winsys, SystemPath) {
  auto filler = [](std::size_t length) { return std::u16string(length, u'x'); };
  const std::u16string cwd = u"C:\\work";
  // The full form of a relative path below `cwd`, exactly `length` long.
  auto below = [&](std::size_t length) {
    return cwd + u"\\" + filler(length - cwd.size() - 1);
  };
  const std::u16string tail = filler(300);

  struct Case {
    std::u16string path;
    std::u16string full;
    std::u16string want;
  };
  const Case cases[] = {
      // Short full forms: the path as it was given.
      {u"x", cwd + u"\\x", u"x"},
      {below(kLongPath - 1).substr(cwd.size() + 1), below(kLongPath - 1),
       below(kLongPath - 1).substr(cwd.size() + 1)},
      {u"C:/a/./b", u"C:\\a\\b", u"C:/a/./b"},
      // A relative path whose full form is long, the default target "."
      // among them.
      {below(kLongPath).substr(cwd.size() + 1), below(kLongPath),
       u"\\\\?\\" + below(kLongPath)},
      {u".\\" + tail + u"\\f", cwd + u"\\" + tail + u"\\f",
       u"\\\\?\\" + cwd + u"\\" + tail + u"\\f"},
      // The full form is what the system would open for the short path:
      // ".." resolved, separators made backslashes, the trailing dots and
      // blanks that Windows ignores gone.
      {u"a/../" + tail + u"/e./f. ", cwd + u"\\" + tail + u"\\e\\f",
       u"\\\\?\\" + cwd + u"\\" + tail + u"\\e\\f"},
      {u"C:\\" + tail, u"C:\\" + tail, u"\\\\?\\C:\\" + tail},
      {u"C:" + tail, cwd + u"\\" + tail, u"\\\\?\\" + cwd + u"\\" + tail},
      {u"\\" + tail, u"C:\\" + tail, u"\\\\?\\C:\\" + tail},
      // Shares take the extended form of their own.
      {u"//srv/share/" + tail, u"\\\\srv\\share\\" + tail,
       u"\\\\?\\UNC\\srv\\share\\" + tail},
      // Extended-length and device paths, and paths that could not be
      // resolved, go as they are.
      {u"\\\\?\\C:\\" + tail + u"\\.", u"\\\\?\\C:\\" + tail + u"\\.",
       u"\\\\?\\C:\\" + tail + u"\\."},
      {u"\\\\.\\C:\\" + tail, u"\\\\.\\C:\\" + tail, u"\\\\.\\C:\\" + tail},
      {tail, u"", tail},
      {u"", u"", u""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SystemPath(c.path, c.full), c.want)
        << Utf8FromUtf16(c.path) << " full " << Utf8FromUtf16(c.full);
  }
}

// A file of a given size that records the requests made of it.
class FakeGapFile : public GapFile {
 public:
  FakeGapFile(bool known, std::uint64_t size) : known_(known), size_(size) {}
  bool Size(std::uint64_t& size) override {
    size = size_;
    return known_;
  }
  void MakeSparse() override { ++sparseRequests; }

  int sparseRequests = 0;

 private:
  bool known_;
  std::uint64_t size_;
};

// Only a write that leaves a gap beyond the file's end asks for a sparse
// file.
TEST(Winsys, PrepareWriteAt) {
  constexpr std::uint64_t kTiB = std::uint64_t{1} << 40;
  // The fields in the order a case reads, not the tightest one.
  // NOLINTNEXTLINE(clang-analyzer-optin.performance.Padding)
  struct Case {
    bool known;
    std::uint64_t size;
    std::uint64_t offset;
    int want;
  };
  const Case cases[] = {
      {true, 0, 0, 0},         // the first write of a new file
      {true, 100, 100, 0},     // right at the end
      {true, 100, 40, 0},      // inside the file
      {true, 0, 1, 1},         // one byte of gap
      {true, 100, 101, 1},
      {true, 0, kTiB, 1},      // a terabyte out
      {true, kTiB, kTiB + 1, 1},
      {true, UINT64_MAX - 1, UINT64_MAX, 1},
      {false, 0, kTiB, 0},     // the size cannot be learnt
  };
  for (const Case& c : cases) {
    FakeGapFile file(c.known, c.size);
    PrepareWriteAt(file, c.offset);
    EXPECT_EQ(file.sparseRequests, c.want)
        << "size " << c.size << " offset " << c.offset;
  }
}

}  // namespace
}  // namespace tarnwick::winsys
