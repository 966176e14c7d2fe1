#include "tarnwick/extract/extract.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tarnwick/messages/heads.h"
#include "tarnwick/messages/reasons.h"
#include "tarnwick/pathrules/hostpath.h"
#include "tarnwick/platform/platform.h"
#include "tarnwick/text/terminal_text.h"
#include "tests/extract_run.h"
#include "tests/temp_dir.h"
#include "xbgen/encode.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using testing::Extract;
using testing::Extracted;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

std::string payload(const std::string& path, std::uint64_t offset,
                    const std::string& bytes) {
  return testing::PayloadChunk(path, offset, bytes);
}

std::string end(const std::string& path) { return testing::EndChunk(path); }

class ExtractTest : public ::testing::Test {
 protected:
  // Paths as the program spells them in messages.
  std::string at(const std::string& name) const { return dir_ / name; }
  std::string target() const { return dir_ / "out"; }
  std::string out(const std::string& name) const {
    return hostpath::Join(target(), name);
  }
  bool nothingBelowTarget() const {
    return fs::is_empty(fs::u8path(target()));
  }

  TempDir dir_;
};

TEST_F(ExtractTest, EmptyStreamCreatesOnlyTheTarget) {
  std::string nested = hostpath::Join(target(), "x/y");
  Extracted o = Extract("", nested);
  EXPECT_FALSE(o.err);
  EXPECT_EQ(o.message, "");
  EXPECT_TRUE(fs::is_directory(nested));
  EXPECT_TRUE(fs::is_empty(nested));
}

// One payload chunk spelled out byte by byte, so that neither the encoder
// nor the program's own CRC-32 decides what is right: the file "a" holds
// "abc", whose CRC-32 is 0x352441C2.
TEST_F(ExtractTest, ArchiveSpelledOutByteByByte) {
  const unsigned char bytes[] = {
      0x58, 0x42, 0x53, 0x54, 0x43, 0x4B, 0x30, 0x31,  // "XBSTCK01"
      0x00,                                            // flags
      0x50,                                            // type: payload
      0x01, 0x00, 0x00, 0x00,                          // path length 1
      0x61,                                            // "a"
      0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // payload length 3
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // offset 0
      0xC2, 0x41, 0x24, 0x35,                          // checksum
      0x61, 0x62, 0x63,                                // "abc"
      0x58, 0x42, 0x53, 0x54, 0x43, 0x4B, 0x30, 0x31,  // "XBSTCK01"
      0x00,                                            // flags
      0x45,                                            // type: end
      0x01, 0x00, 0x00, 0x00,                          // path length 1
      0x61,                                            // "a"
  };
  static_assert(sizeof bytes == 53);
  Extracted o =
      Extract(std::string(reinterpret_cast<const char*>(bytes), sizeof bytes),
              target());
  ASSERT_FALSE(o.err) << o.message;
  EXPECT_EQ(o.message, "");
  EXPECT_EQ(o.pos, 53);
  EXPECT_EQ(ReadFile(out("a")), "abc");
}

TEST_F(ExtractTest, PayloadsLandAtTheirOffsetsInAnyOrder) {
  std::string archive =
      payload("a/one", 5, "world") + payload("b", 0, "BB") +
      payload("a/one", 0, "hello") +           // out of order
      payload("c", 0, "aaaa") + payload("c", 2, "bb") +  // overlapping
      payload("s", 0, "aaaa") + payload("s", 0, "bb") +  // same offset
      payload("gap", 10, "x") +                // beyond the end
      end("b") + payload("a/one", 10, "!") + end("a/one") + end("c") +
      end("s") + end("gap");
  Extracted o = Extract(archive, target());
  ASSERT_FALSE(o.err) << o.message;
  EXPECT_EQ(o.message, "");
  EXPECT_EQ(o.pos, static_cast<std::int64_t>(archive.size()));
  EXPECT_EQ(ReadFile(out("a/one")), "helloworld!");
  EXPECT_EQ(ReadFile(out("b")), "BB");
  EXPECT_EQ(ReadFile(out("c")), "aabb");
  EXPECT_EQ(ReadFile(out("s")), "bbaa");
  EXPECT_EQ(ReadFile(out("gap")), std::string(10, '\0') + "x");
}

TEST_F(ExtractTest, ExistingTargetAndFilesAreReused) {
  fs::create_directories(target());
  WriteFile(out("old"), "previous contents, longer than the new");
  WriteFile(out("kept"), "untouched");
  Extracted o = Extract(
      payload("old", 0, "new") + end("old") + end("emptied"), target());
  ASSERT_FALSE(o.err) << o.message;
  EXPECT_EQ(ReadFile(out("old")), "new");
  EXPECT_EQ(ReadFile(out("kept")), "untouched");
  EXPECT_TRUE(fs::exists(out("emptied")));
  EXPECT_EQ(fs::file_size(out("emptied")), 0u);
}

TEST_F(ExtractTest, EndChunks) {
  // First sight by an end chunk creates an empty file with its directories;
  // a repeated end chunk does nothing; an empty payload after the end
  // passes on a zero checksum.
  std::string archive = end("d/e/empty") + end("d/e/empty") +
                        payload("f", 0, "data") + end("f") + end("f") +
                        payload("f", 100, "");
  Extracted o = Extract(archive, target());
  ASSERT_FALSE(o.err) << o.message;
  EXPECT_EQ(o.message, "");
  EXPECT_EQ(fs::file_size(out("d/e/empty")), 0u);
  EXPECT_EQ(ReadFile(out("f")), "data");
}

// A file's handle is closed once: a second end chunk must not close the
// handle that the system has since given to another file, here "b"'s, which
// "c" would then receive, and with it "b"'s later bytes.
TEST_F(ExtractTest, RepeatedEndChunkClosesNoOtherFile) {
  std::string archive = end("a") + payload("b", 0, "x") + end("a") +
                        payload("c", 0, "ccc") + payload("b", 1, "y") +
                        end("b") + end("c");
  Extracted o = Extract(archive, target());
  ASSERT_FALSE(o.err) << o.message;
  EXPECT_EQ(ReadFile(out("b")), "xy");
  EXPECT_EQ(ReadFile(out("c")), "ccc");
}

TEST_F(ExtractTest, PayloadAfterTheEndFails) {
  Extracted o = Extract(
      payload("f", 0, "data") + end("f") + payload("f", 0, "X"), target());
  EXPECT_EQ(o.err.Text(), "write " + out("f") + ": file already closed");
  EXPECT_EQ(o.message, heads::kUnpackageXb + o.err.Text());
  EXPECT_EQ(ReadFile(out("f")), "data");
}

// An early file is still known after thousands more, past the first
// growth of the table that finds files by their keys (room for 4096 at
// the start): by its key, when a payload comes after its end chunk, and by
// what it is, when another name of it comes; each refused naming it.
TEST_F(ExtractTest, EarlyFilesStayKnownPastTheTablesGrowth) {
  std::string early = payload("d/early", 0, "first") + end("d/early");
  std::string many;
  for (int i = 0; i < 7000; ++i) {
    std::string name = "m" + std::to_string(i % 7) + "/" + std::to_string(i);
    many += payload(name, 0, "x") + testing::EndChunk(name);
  }
  Extracted o = Extract(early + many + payload("./d/early", 1, "X"), target());
  EXPECT_EQ(o.err.Text(), "write " + out("d/early") + ": file already closed");
  EXPECT_EQ(o.message, heads::kUnpackageXb + o.err.Text());
  EXPECT_EQ(ReadFile(out("m6/6999")), "x");

  std::string again = at("again");
#ifdef _WIN32
  std::string alias = "D/EARLY";  // the same name in other letters
#else
  std::string alias = "alias";
  fs::create_directories(again);
  fs::create_symlink("d/early", fs::path(again) / alias);
#endif
  o = Extract(early + many + payload(alias, 0, "X"), again);
  EXPECT_EQ(o.err.Text(),
            reasons::kSameFileAs + hostpath::Clean("d/early"));
  EXPECT_EQ(o.message, heads::kOpenFile + hostpath::Join(again, alias) + " " +
                           o.err.Text());
  EXPECT_EQ(ReadFile(hostpath::Join(again, "d/early")), "first");
}

TEST_F(ExtractTest, EmptyPayloadIsJudgedByItsChecksumAlone) {
  std::string bad;
  xbgen::AppendRawPayloadChunk(bad, "f", 0, 1000, 7, "");
  Extracted o = Extract(payload("f", 0, "data") + end("f") + bad, target());
  EXPECT_EQ(o.err.Text(), reasons::kChecksumMismatch);
  EXPECT_EQ(o.message, "crc32Hash Sum: chunk checksum did not match");
  EXPECT_EQ(fs::file_size(out("f")), 4u);
}

TEST_F(ExtractTest, ChecksumMismatchLeavesThePayloadInPlace) {
  std::string bad;
  xbgen::AppendRawPayloadChunk(bad, "f", 3, 2, 0xDEADBEEF, "xyz");
  Extracted o =
      Extract(payload("f", 0, "abcdef") + bad + payload("f", 0, "Z"), target());
  EXPECT_EQ(o.err.Text(), reasons::kChecksumMismatch);
  EXPECT_EQ(o.message, "crc32Hash Sum: chunk checksum did not match");
  EXPECT_EQ(ReadFile(out("f")), "abxyzf");
}

TEST_F(ExtractTest, UnknownChunksLetThroughAreWrittenLikePayloads) {
  std::string archive;
  xbgen::AppendPayloadChunk(archive, "u", 3, "abc", FlagAcceptUnknown, 'p');
  xbgen::AppendEndChunk(archive, "u");
  Extracted o = Extract(archive, target());
  ASSERT_FALSE(o.err) << o.message;
  EXPECT_EQ(ReadFile(out("u")), std::string(3, '\0') + "abc");
}

TEST_F(ExtractTest, RefusedPathsCreateNothing) {
  // The absolute path names a place inside the temporary directory, so
  // that a regression writes there and is seen, not somewhere in the
  // system.
  const std::string paths[] = {at("x"), "..", "../x", "a/../../x", "../out/x",
                               "./../x"};
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    Extracted o = Extract(payload("a/fine", 0, "ok") + payload(path, 0, "evil"),
                          target());
    ASSERT_TRUE(o.err);
    EXPECT_EQ(o.message, heads::kOpenFile + hostpath::Join(target(), path) +
                             " " + o.err.Text());
    EXPECT_EQ(ReadFile(out("a/fine")), "ok");
    EXPECT_FALSE(fs::exists(fs::u8path(at("x"))));
    EXPECT_EQ(std::distance(fs::directory_iterator(target()),
                            fs::directory_iterator()),
              1);
  }
}

TEST_F(ExtractTest, PathsNamingTheTargetItself) {
  struct Case {
    const char* name;
    std::string archive;
    std::string kept;  // what the file "a" holds afterwards
  };
  const Case cases[] = {
      {"empty", end(""), ""},
      {".", end("."), ""},
      {"a/..", end("a/.."), ""},
      {"./", end("./"), ""},
      // The empty path right after another file's chunk is never taken for
      // that file's path.
      {"empty after a", payload("a", 0, "x") + payload("", 0, "zz"), "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Extracted o = Extract(c.archive, target());
    std::string file = hostpath::Clean(target());
    EXPECT_EQ(o.err.Text(), "open " + file + ": is a directory");
    EXPECT_EQ(o.message, heads::kOpenFile + file + " " + o.err.Text());
    EXPECT_EQ(ReadFile(out("a")), c.kept);
  }
}

TEST_F(ExtractTest, PathNamingADirectory) {
  Extracted o =
      Extract(payload("a/b", 0, "x") + payload("a", 0, "y"), target());
  EXPECT_EQ(o.err.Text(), "open " + out("a") + ": is a directory");
  EXPECT_EQ(o.message, heads::kOpenFile + out("a") + " " + o.err.Text());
}

TEST_F(ExtractTest, PathThroughAPlainFile) {
  Extracted o =
      Extract(payload("a", 0, "x") + payload("a/b/c", 0, "y"), target());
  EXPECT_EQ(o.err.Text(),
            "mkdir " + out("a") + ": " + platform::NotADirectoryReason());
  EXPECT_EQ(o.message, heads::kMkdirAll + out("a/b/c") + " " + o.err.Text());
  EXPECT_EQ(ReadFile(out("a")), "x");
}

TEST_F(ExtractTest, TargetThatIsAPlainFile) {
  WriteFile(target(), "plain");
  Extracted o = Extract(payload("a", 0, "x"), target());
  EXPECT_EQ(o.err.Text(),
            "mkdir " + target() + ": " + platform::NotADirectoryReason());
  EXPECT_EQ(o.message, heads::kMkdirAll + target() + " " + o.err.Text());
  EXPECT_EQ(o.pos, 0) << "fails before the first chunk is read";
}

TEST_F(ExtractTest, ZeroByteInAPathIsAnInvalidArgument) {
  std::string name("a\0b", 3);
  Extracted o = Extract(payload(name, 0, "x"), target());
  EXPECT_EQ(o.err.Text(), "open " + out(name) + ": invalid argument");
  EXPECT_EQ(o.message,
            EscapeControls(heads::kOpenFile + out(name) + " " + o.err.Text()));
  EXPECT_TRUE(nothingBelowTarget()) << "never cut short at the zero byte";

  std::string dirName("d\0e/f", 5);
  o = Extract(payload(dirName, 0, "x"), target());
  EXPECT_EQ(o.err.Text(),
            "mkdir " + out(std::string("d\0e", 3)) + ": invalid argument");
  EXPECT_TRUE(nothingBelowTarget());
}

TEST_F(ExtractTest, SpellingsOfOnePathShareOneFile) {
  std::string archive = payload("a/b", 0, "hello") + payload("./a/b", 5, " ") +
                        payload("a//b", 6, "world") + end("a/b/") +
                        payload("a/./b", 0, "");
  Extracted o = Extract(archive, target());
  ASSERT_FALSE(o.err) << o.message;
  EXPECT_EQ(ReadFile(out("a/b")), "hello world");
}

TEST_F(ExtractTest, OffsetBeyondFilePositionsFailsBeforeWriting) {
  Extracted o = Extract(
      payload("f", 0, "keep") + payload("f", std::uint64_t{1} << 63, "lost"),
      target());
  EXPECT_EQ(o.err.Text(), "seek " + out("f") + ": invalid argument");
  EXPECT_EQ(o.message, heads::kUnpackageXb + o.err.Text());
  EXPECT_EQ(ReadFile(out("f")), "keep");
}

TEST_F(ExtractTest, ReaderErrorsStopTheExtractionKeepingWhatWasWritten) {
  std::string first = payload("f", 0, "kept");
  std::string second = payload("g", 0, "cut");
  Extracted o = Extract(first + second.substr(0, second.size() - 1), target());
  EXPECT_TRUE(o.err.IsReadError());
  EXPECT_EQ(o.message, "get next chunk: xbstream read error");
  EXPECT_EQ(ReadFile(out("f")), "kept");
  EXPECT_FALSE(fs::exists(out("g")));
}

}  // namespace
}  // namespace tarnwick
