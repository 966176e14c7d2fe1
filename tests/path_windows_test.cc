#include "tarnwick/pathrules/path_windows.h"

#include <gtest/gtest.h>

#include <string>

#include "tarnwick/messages/reasons.h"
#include "tarnwick/pathrules/names.h"

namespace tarnwick::windowspath {
namespace {

// A row of the Clean and Dir tables. Backslashes are doubled in the literals, so "c:\\a" is a path
// of four characters.
struct Case {
  std::string in;
  std::string want;
};

struct JoinCase {
  std::string dir;
  std::string name;
  std::string want;
};

// The length stops before the separator that follows the volume: for \\srv\share\x it is 2 + 3 + 1
// + 5 = 11, for C:\a it is 2. A share needs a server and a share name, neither empty nor beginning
// with a dot; otherwise the length is 0 and the path is merely rooted.
TEST(WindowsPath, VolumeNameLen) {
  struct VolumeCase {
    std::string path;
    std::size_t want;
  };
  const VolumeCase cases[] = {
      {"", 0},
      {"c", 0},
      {"c:", 2},
      {"C:\\a", 2},
      {"z:a", 2},
      {"C:x", 2},
      {"1:", 0},  // not a letter
      {"::", 0},
      {"ab:", 0},
      {"\\\\a\\b", 5},
      {"\\\\srv\\share\\x", 11},
      {"//srv/share/x", 11},
      {"\\/srv/\\share", 0},  // doubled separator before the share
      {"\\\\srv\\share", 11},
      {"\\\\srv", 0},          // no share
      {"\\\\srv\\", 0},        // empty share
      {"\\\\\\srv\\share", 0},  // server begins with a separator
      {"\\\\.\\C:", 0},         // server begins with "."
      {"\\\\srv\\.share\\x", 0},  // share begins with "."
      {"\\\\s.v\\sh.re", 11},   // dots inside names are fine
      {"\\x", 0},
      {"/x", 0},
      {"x\\\\srv\\share", 0},
  };
  for (const VolumeCase& c : cases) {
    EXPECT_EQ(VolumeNameLen(c.path), c.want) << c.path;
  }
}

// Both slashes separate on input; the backslash is the one written.
TEST(WindowsPath, BothSlashesAreSeparators) {
  const std::pair<char, bool> cases[] = {
      {'\\', true}, {'/', true}, {':', false}, {'.', false}, {'\0', false}};
  for (const auto& [c, separates] : cases) {
    // Printed as a number, because the NUL of the last row would not be readable as a character.
    EXPECT_EQ(IsSeparator(c), separates) << int{c};
  }
  EXPECT_EQ(kSeparator, '\\');
}

// Chunk paths that could lead outside the target directory, or to
// something that is not a file in it, are not local.
TEST(WindowsPath, NonLocalReason) {
  const char* absolute = reasons::kAbsolutePath;
  const char* volume = reasons::kVolumeName;
  const char* outside = reasons::kOutside;
  const char* stream = reasons::kFileStream;
  const char* device = reasons::kDevice;
  const char* dot = reasons::kDotOrBlank;
  // The rows also fix which reason wins: "c:\x" is reported for its volume, but \\srv\share\x as
  // absolute. One letter before the colon makes a volume, two as in "ab:c" a stream. Devices match
  // in any element, in either case, and with an extension, even after a blank as in "con .x".
  // Their digit may be superscript: C2 B9, C2 B2 and C2 B3 are superscript one, two and three in
  // UTF-8, C2 B4 is another character, so that name stays local.
  const std::pair<std::string, std::string> cases[] = {
      {"C:x", volume}, {"c:\\x", volume}, {"C:", volume}, {"x:", volume},
      {"\\\\srv\\share\\x", absolute}, {"//srv/share/x", absolute},
      {"\\x", absolute}, {"/x", absolute}, {"\\", absolute},
      {"..", outside}, {"..\\x", outside}, {"a/../../x", outside},
      {"ab:c", stream}, {"a\\b:stream", stream},
      {"CON", device}, {"nul", device}, {"a\\Aux.txt", device},
      {"com1", device}, {"LPT9.log", device}, {"b/con .x", device},
      {"conin$", device}, {"CONOUT$", device}, {"db/conout$.txt", device},
      {"COM\xC2\xB9", device}, {"com\xC2\xB2.txt", device},
      {"LPT\xC2\xB3", device}, {"lpt\xC2\xB9.x", device},
      {"t2.dat.", dot}, {"t3 ", dot}, {"d./f", dot}, {"a/b ./c", dot},
      {"...", dot},
      {"", ""}, {"x", ""}, {"a\\b", ""}, {"a/b", ""}, {"a/..", ""},
      {"1x", ""}, {"console", ""}, {"com10", ""}, {"lpt0", ""},
      {"nul_", ""}, {"a/../b", ""}, {"conin", ""}, {"com\xC2\xB4", ""},
      {".", ""}, {"./a", ""}, {".hidden", ""}, {"a.b", ""}, {" lead", ""},
  };
  for (const auto& [path, want] : cases) {
    EXPECT_EQ(NonLocalReason(path), want) << path;
  }
}

TEST(WindowsPath, Clean) {
  const Case cases[] = {
      // Relative paths.
      {"", "."},
      {".", "."},
      {"abc", "abc"},
      {"a/b/c", "a\\b\\c"},
      {"a\\b/c", "a\\b\\c"},
      {"abc/", "abc"},
      {"abc//def\\\\ghi", "abc\\def\\ghi"},
      {"abc/./def", "abc\\def"},
      {"abc/.", "abc"},
      {"abc/def/ghi/../jkl", "abc\\def\\jkl"},
      {"abc/def/../ghi/../jkl", "abc\\jkl"},
      {"abc/def/..", "abc"},
      {"abc/def/../..", "."},
      {"a/..", "."},
      // ".." that nothing can remove stays, and later ".." cannot remove it.
      {"..", ".."},
      {"../..", "..\\.."},
      {"abc/def/../../..", ".."},
      {"../a/../..", "..\\.."},
      {"abc/def/../../../ghi/jkl/../../../mno", "..\\..\\mno"},
      // Rooted paths.
      {"/", "\\"},
      {"\\", "\\"},
      {"/abc", "\\abc"},
      {"//abc", "\\abc"},
      {"///abc", "\\abc"},
      {"/./abc/def", "\\abc\\def"},
      {"/abc/def/../..", "\\"},
      {"/abc/def/../../..", "\\"},
      {"/../abc", "\\abc"},
      // Drives.
      {"c:", "c:."},
      {"C:", "C:."},
      {"C:.", "C:."},
      {"C:a/..", "C:."},
      {"c:\\", "c:\\"},
      {"c:/", "c:\\"},
      {"c:\\abc", "c:\\abc"},
      {"c:/a//b/", "c:\\a\\b"},
      {"c:abc\\..\\..\\.\\.\\..\\def", "c:..\\..\\def"},
      {"c:\\abc\\def\\..\\..", "c:\\"},
      {"c:\\..\\abc", "c:\\abc"},
      {"c:..\\abc", "c:..\\abc"},
      {"1:a", "1:a"},
      // Shares.
      {"\\\\srv\\share", "\\\\srv\\share"},
      {"//srv/share", "\\\\srv\\share"},
      {"\\\\srv\\share\\", "\\\\srv\\share\\"},
      {"\\\\srv\\share\\.", "\\\\srv\\share\\"},
      {"\\\\srv\\share\\..", "\\\\srv\\share\\"},
      {"\\\\host\\share\\foo\\..\\bar", "\\\\host\\share\\bar"},
      {"//host/share/foo/../baz", "\\\\host\\share\\baz"},
      {"\\\\host\\share\\foo\\..\\..\\..\\..\\bar", "\\\\host\\share\\bar"},
      // Not shares.
      {"\\\\srv", "\\srv"},
      {"\\\\srv\\", "\\srv"},
      {"\\\\\\srv\\share", "\\srv\\share"},
      {"\\\\i\\..\\c$", "\\c$"},
      {"\\\\i\\..\\i\\c$", "\\i\\c$"},
      {"\\\\.a\\b\\c", "\\.a\\b\\c"},
      {"\\\\a\\.b\\c", "\\a\\.b\\c"},
      // A leading "." and a separator at the end, alone and beside others.
      {".\\", "."},
      {"./.\\", "."},
      {".\\\\a/", "a"},
      {".\\..\\a", "..\\a"},
      {".\\c:x\\", "c:x"},
      {"c:.\\a\\", "c:a"},
      {"\\\\srv\\share\\a\\", "\\\\srv\\share\\a"},
      {"/a\\", "\\a"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Clean(c.in), c.want) << c.in;
  }
}

// A separator after a bare "C:" would change the meaning from the drive's current directory to its
// root, hence "C:a". Plain concatenation of "\\srv" and "share" would name a share, so the result
// is \srv\share with a single leading backslash. Two empty parts give "", while "C:" with an empty
// name still gives "C:.".
TEST(WindowsPath, Join) {
  const JoinCase cases[] = {
      {"", "", ""},
      {"a", "", "a"},
      {"", "b", "b"},
      {"a", "b", "a\\b"},
      {"a/", "b", "a\\b"},
      {"a\\", "", "a"},
      {"out", "a/b/c", "out\\a\\b\\c"},
      {"out", "a\\b\\c", "out\\a\\b\\c"},
      {"out", "a/b/", "out\\a\\b"},
      {"out", "a/..", "out"},
      {"out", "../x", "x"},
      {"out", "../../x", "..\\x"},
      {"/", "a", "\\a"},
      {"/", "", "\\"},
      {"C:\\", "a", "C:\\a"},
      {"C:\\out", "a/b", "C:\\out\\a\\b"},
      // A drive alone: the name follows without a separator.
      {"C:", "a", "C:a"},
      {"C:", "a\\b", "C:a\\b"},
      {"C:", "\\a", "C:\\a"},
      {"C:", "", "C:."},
      {"C:.", "a", "C:a"},
      {"1:", "a", "1:a"},
      // Shares.
      {"\\\\srv\\share", "a", "\\\\srv\\share\\a"},
      {"//srv/share", "a/b", "\\\\srv\\share\\a\\b"},
      {"\\\\srv\\share", "", "\\\\srv\\share"},
      {"\\\\srv\\share", "..", "\\\\srv\\share\\"},
      // Two local paths never make a share path.
      {"/", "srv/share", "\\srv\\share"},
      {"\\", "srv\\share\\x", "\\srv\\share\\x"},
      {"\\\\srv", "share", "\\srv\\share"},
      {"//srv", "share/x", "\\srv\\share\\x"},
      {"//", "a", "\\a"},
  };
  for (const JoinCase& c : cases) {
    EXPECT_EQ(Join(c.dir, c.name), c.want) << c.dir << " + " << c.name;
  }
}

// The volume outlives the removal of the last element: "c:a" gives "c:.", while c:\a gives the
// root of the drive. What remains is cleaned, so a\..\b first loses b and then becomes ".".
TEST(WindowsPath, Dir) {
  const Case cases[] = {
      {"", "."},
      {"a", "."},
      {"a/b", "a"},
      {"a\\b\\c", "a\\b"},
      {"a/b/", "a\\b"},
      {"a//b", "a"},
      {"a\\..\\b", "."},
      {"../a", ".."},
      {"/", "\\"},
      {"/a", "\\"},
      {"c:", "c:."},
      {"c:a", "c:."},
      {"c:\\", "c:\\"},
      {"c:\\a", "c:\\"},
      {"c:/a/b", "c:\\a"},
      {"\\\\srv\\share", "\\\\srv\\share"},
      {"\\\\srv\\share\\", "\\\\srv\\share\\"},
      {"\\\\srv\\share\\a", "\\\\srv\\share\\"},
      {"//srv/share/a/b", "\\\\srv\\share\\a"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Dir(c.in), c.want) << c.in;
  }
}

// Names are one file on Windows when they differ only in the case of
// ASCII letters, or in bytes that belong to no UTF-8 sequence (each is
// U+FFFD there); appended behind a key's first bytes, which stay.
TEST(NameOnDisk, FoldsAsciiCaseAndMarksStrayBytes) {
  using pathrules::Flavour;
  const struct {
    std::string name, windows;
  } kCases[] = {
      {"xt_MARK.h", "xt_mark.h"},
      {"\xC3\x84" "bc", "\xC3\x84" "bc"},  // a letter outside ASCII stays
      {"Ab\xFF" "Cd", "ab\xEF\xBF\xBD" "cd"},  // a stray byte
      {"A\xC3", "a\xEF\xBF\xBD"},  // a sequence cut short
      {"\xF0\x9F\x98\x80Z", "\xF0\x9F\x98\x80z"},  // four bytes
      {"", ""},
  };
  for (const auto& c : kCases) {
    std::string key = "key:";
    pathrules::AppendNameOnDisk(Flavour::kWindows, c.name, key);
    EXPECT_EQ(key, "key:" + c.windows) << c.name;
    EXPECT_EQ(pathrules::NameOnDisk(Flavour::kWindows, c.name), c.windows);
    EXPECT_EQ(pathrules::NameOnDisk(Flavour::kPosix, c.name), c.name);
  }
}

}  // namespace
}  // namespace tarnwick::windowspath
