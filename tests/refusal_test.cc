// The one rule of which chunk paths a restore refuses, on each system: the
// stage at which the unpacker says so and the reason, in the order in
// which the rules are asked.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tarnwick/pathrules/refusal.h"
#include "tarnwick/pathrules/rules.h"

namespace tarnwick::pathrules {
namespace {

using Stage = Refusal::Stage;

struct Case {
  std::string path;
  Stage posix;
  Stage windows;
  std::string posixReason;
  std::string windowsReason;
};

TEST(Refusal, OneRuleForEverySystem) {
  const std::vector<Case> cases = {
      {"a/b", Stage::kNone, Stage::kNone, "", ""},
      {"./a//b/", Stage::kNone, Stage::kNone, "", ""},
      {"/etc/passwd", Stage::kPath, Stage::kPath, "is an absolute path", "is an absolute path"},
      {"../x", Stage::kPath, Stage::kPath, "leads outside the target directory",
       "leads outside the target directory"},
      {"a/../../x", Stage::kPath, Stage::kPath, "leads outside the target directory",
       "leads outside the target directory"},
      // Non-local before the zero byte.
      {std::string("../a\0b", 6), Stage::kPath, Stage::kPath,
       "leads outside the target directory", "leads outside the target directory"},
      {std::string("a\0b", 3), Stage::kFile, Stage::kFile, "invalid argument", "invalid argument"},
      {std::string("d\0e/f", 5), Stage::kDirectory, Stage::kDirectory, "invalid argument",
       "invalid argument"},
      {"", Stage::kFile, Stage::kFile, "is a directory", "is a directory"},
      {"a/..", Stage::kFile, Stage::kFile, "is a directory", "is a directory"},
      {"C:x", Stage::kNone, Stage::kPath, "", "begins with a volume name"},
      {"d/CON", Stage::kNone, Stage::kPath, "", "names a device"},
      {"ab:c", Stage::kNone, Stage::kPath, "", "names a file stream"},
      {"a./b", Stage::kNone, Stage::kPath, "", "ends in a dot or blank"},
      {"a<b", Stage::kNone, Stage::kPath, "",
       "holds a character that Windows does not allow in names"},
      {"x/a\x01", Stage::kNone, Stage::kPath, "",
       "holds a character that Windows does not allow in names"},
      {"a\\..\\..\\x", Stage::kNone, Stage::kPath, "", "leads outside the target directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Refusal posix = RefusePath(Flavour::kPosix, c.path, Clean(Flavour::kPosix, c.path));
    EXPECT_EQ(posix.stage, c.posix);
    EXPECT_EQ(std::string(posix.reason), c.posixReason);
    Refusal windows =
        RefusePath(Flavour::kWindows, c.path, Clean(Flavour::kWindows, c.path));
    EXPECT_EQ(windows.stage, c.windows);
    EXPECT_EQ(std::string(windows.reason), c.windowsReason);
  }
  // The directory refused is the first that holds the zero byte.
  std::string path("d/e\0f/g/h", 9);
  EXPECT_EQ(RefusePath(Flavour::kPosix, path, Clean(Flavour::kPosix, path)).directory, 5u);
}

}  // namespace
}  // namespace tarnwick::pathrules
