// The packer's archive writer: chunks gathered in its buffer come out as
// the generator's encoder writes them, in writes of the buffer's size, a
// path longer than the buffer's room for heads included; a failed write
// stays failed.
#include "tarnwick/pack/archive_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "tarnwick/files/io.h"
#include "tests/temp_dir.h"
#include "xbgen/encode.h"

namespace tarnwick {
namespace {

using testing::ReadFile;
using testing::TempDir;

// Adds the payload chunk of `path` with `bytes` through Room.
Error addPayload(pack::ArchiveWriter& writer, const std::string& path,
                 std::uint64_t offset, const std::string& bytes) {
  char* at = nullptr;
  if (Error err = writer.Room(path, bytes.size(), at)) return err;
  bytes.copy(at, bytes.size());
  writer.AddPayload(path, offset, bytes.size());
  return Error();
}

TEST(ArchiveWriter, ChunksComeOutAsEncoded) {
  TempDir dir;
  std::string name = dir / "a.xb";
  platform::FileHandle out = -1;
  ASSERT_FALSE(files::CreateOutput(name, out));
  std::string want;
  {
    pack::ArchiveWriter writer(out, name, 16);
    // Enough small chunks to fill the buffer several times, then a path
    // longer than the buffer holds, in a payload and an end chunk.
    for (int i = 0; i < 3000; ++i) {
      std::string path = "f" + std::to_string(i);
      std::string bytes(static_cast<std::size_t>(i % 17), static_cast<char>('a' + i % 26));
      ASSERT_FALSE(addPayload(writer, path, 0, bytes));
      ASSERT_FALSE(writer.AddEnd(path));
      xbgen::AppendPayloadChunk(want, path, 0, bytes);
      xbgen::AppendEndChunk(want, path);
    }
    std::string longPath(100000, 'x');
    ASSERT_FALSE(addPayload(writer, longPath, 7, "0123456789abcdef"));
    ASSERT_FALSE(writer.AddEnd(longPath));
    xbgen::AppendPayloadChunk(want, longPath, 7, "0123456789abcdef");
    xbgen::AppendEndChunk(want, longPath);
    ASSERT_FALSE(writer.Flush());
    EXPECT_EQ(writer.Added(), want.size());
  }
  ASSERT_FALSE(files::Close(out, name));
  std::string got = ReadFile(name);
  EXPECT_EQ(got.size(), want.size());
  EXPECT_TRUE(got == want);
}

TEST(ArchiveWriter, FailedWriteStaysFailed) {
  TempDir dir;
  std::string name = dir / "a.xb";
  platform::FileHandle out = -1;
  ASSERT_FALSE(files::CreateOutput(name, out));
  ASSERT_FALSE(files::Close(out, name));
  // The handle is closed: every write fails, and so does all that follows.
  pack::ArchiveWriter writer(out, name, 16);
  ASSERT_FALSE(writer.AddEnd("a"));
  Error first = writer.Flush();
  ASSERT_TRUE(first);
  EXPECT_EQ(first.Text().rfind("write " + name + ": ", 0), 0u) << first.Text();
  EXPECT_EQ(writer.AddEnd("b").Text(), first.Text());
  EXPECT_EQ(writer.Flush().Text(), first.Text());
}

}  // namespace
}  // namespace tarnwick
