// Runs the built xbgen binary and decodes what it writes with the
// program's own chunk reader: the archive must be well formed, cover every
// file exactly once, follow the chunk order the options ask for, and be the
// same bytes for the same options and seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <numeric>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tarnwick/format/reader.h"
#include "tests/crc32_known.h"
#include "tests/memory_source.h"
#include "tests/run_binary.h"
#include "tests/temp_dir.h"
#include "xbgen/checksum.h"
#include "xbgen/encode.h"

namespace tarnwick {
namespace {

using Args = std::vector<std::string>;

// One decoded chunk, its payload included.
struct Piece {
  std::string path;
  ChunkType type;
  std::uint64_t offset;
  std::string payload;
  bool checksumOk;
};

std::string xbgenBinary() { return testing::BinaryUnderTest("XBGEN_BIN"); }

// The bytes xbgen writes to standard output for `args`; fails the test if
// it does not succeed quietly.
std::string generate(const Args& args) {
  testing::RunResult r = testing::RunBinary(xbgenBinary(), args);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  return r.out;
}

std::vector<Piece> decode(const std::string& archive) {
  testing::MemorySource source(archive);
  XbReader reader(source);
  std::vector<Piece> pieces;
  for (;;) {
    Chunk chunk;
    Error err = reader.Next(chunk);
    if (err.IsEndOfStream()) break;
    if (err) {
      ADD_FAILURE() << "chunk " << pieces.size() << ": " << err.Text();
      break;
    }
    std::string payload(chunk.Read(SIZE_MAX));
    pieces.push_back({chunk.Path, chunk.Type, chunk.PayOffset, payload,
                      xbgen::Crc32(payload) == chunk.Checksum});
  }
  return pieces;
}

// The --list output: path and size of each file, in order.
std::vector<std::pair<std::string, std::uint64_t>> listFiles(Args args) {
  args.push_back("--list");
  std::istringstream lines(generate(args));
  std::vector<std::pair<std::string, std::uint64_t>> files;
  std::string path;
  std::uint64_t size;
  while (lines >> path >> size) files.emplace_back(path, size);
  return files;
}

// Each file's contents put together from its payloads.
std::map<std::string, std::string> assemble(const std::vector<Piece>& pieces) {
  std::map<std::string, std::string> files;
  for (const Piece& p : pieces) {
    std::string& bytes = files[p.path];
    if (bytes.size() < p.offset + p.payload.size()) {
      bytes.resize(p.offset + p.payload.size());
    }
    bytes.replace(p.offset, p.payload.size(), p.payload);
  }
  return files;
}

// "P path offset" or "E path" per chunk: the order of the stream.
std::vector<std::string> sequence(const std::vector<Piece>& pieces) {
  std::vector<std::string> out;
  out.reserve(pieces.size());
  for (const Piece& p : pieces) {
    out.push_back(p.type == ChunkTypeEnd
                      ? "E " + p.path
                      : "P " + p.path + " " + std::to_string(p.offset));
  }
  return out;
}

class Xbgen : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(xbgenBinary(), "") << "XBGEN_BIN names the binary under test";
  }
};

struct Shape {
  Args args;
  std::uint64_t total;  // the sum of the file sizes, when --size fixes it
  std::uint64_t files;
  std::uint64_t open;   // files open at once, at most
  bool ends;
};

// For every shape: clean decoding, right checksums, the files of --list
// and no others, each covered by its payloads exactly once, one end chunk
// after its last payload (or none), and never more files open than asked.
TEST_F(Xbgen, ArchivesAreWellFormed) {
  const Shape shapes[] = {
      {{"--files", "5", "--size", "100000", "--payload", "4096"},
       100000, 5, 1, true},
      {{"--files", "5", "--size", "100000", "--payload", "4096", "--shuffle"},
       100000, 5, 1, true},
      {{"--files", "7", "--size", "40K", "--payload", "1001",
        "--interleave", "3"},
       40960, 7, 3, true},
      {{"--files", "9", "--size", "1M", "--payload", "7777",
        "--interleave", "4", "--shuffle", "--seed", "99"},
       1 << 20, 9, 4, true},
      {{"--files", "30", "--min-file", "0", "--max-file", "3K", "--payload",
        "1000", "--dirs", "4", "--interleave", "5", "--shuffle"},
       0, 30, 5, true},
      {{"--files", "4", "--size", "3", "--payload", "2", "--no-end"},
       3, 4, 1, false},
      {{"--files", "0"}, 0, 0, 1, true},
  };
  for (const Shape& shape : shapes) {
    std::string label = ::testing::PrintToString(shape.args);
    SCOPED_TRACE(label);
    std::vector<Piece> pieces = decode(generate(shape.args));
    auto files = listFiles(shape.args);
    ASSERT_EQ(files.size(), shape.files);

    std::uint64_t total = 0;
    std::map<std::string, std::uint64_t> sizes;
    for (const auto& [path, size] : files) {
      sizes[path] = size;
      total += size;
    }
    if (shape.total != 0) {
      EXPECT_EQ(total, shape.total);
    }

    std::map<std::string, std::vector<std::pair<std::uint64_t, std::size_t>>>
        covered;
    std::map<std::string, int> ends;
    std::set<std::string> open;
    std::size_t mostOpen = 0;
    for (const Piece& p : pieces) {
      ASSERT_EQ(sizes.count(p.path), 1u) << p.path;
      ASSERT_EQ(ends[p.path], 0) << "chunk after the end of " << p.path;
      if (p.type == ChunkTypeEnd) {
        ++ends[p.path];
        open.erase(p.path);
        continue;
      }
      ASSERT_EQ(p.type, ChunkTypePayload);
      EXPECT_TRUE(p.checksumOk) << p.path << " at " << p.offset;
      covered[p.path].emplace_back(p.offset, p.payload.size());
      open.insert(p.path);
      mostOpen = std::max(mostOpen, open.size());
    }
    if (shape.ends) {
      EXPECT_LE(mostOpen, shape.open);
    }

    for (const auto& [path, size] : sizes) {
      auto& spans = covered[path];
      ASSERT_FALSE(spans.empty()) << path;
      std::sort(spans.begin(), spans.end());
      std::uint64_t end = 0;
      for (const auto& [offset, length] : spans) {
        EXPECT_EQ(offset, end) << path << ": gap or overlap";
        end = offset + length;
      }
      EXPECT_EQ(end, size) << path;
      EXPECT_EQ(ends[path], shape.ends ? 1 : 0) << path;
    }
  }
}

// The exact order of chunks: files one after another, or with
// --interleave their chunks in turn, a finished file's place taken by the
// next one.
TEST_F(Xbgen, ChunkOrder) {
  const struct {
    Args args;
    std::vector<std::string> chunks;
  } cases[] = {
      {{"--files", "2", "--size", "10", "--payload", "3"},
       {"P f00000 0", "P f00000 3", "E f00000", "P f00001 0", "P f00001 3",
        "E f00001"}},
      {{"--files", "3", "--size", "12", "--payload", "2", "--interleave",
        "2"},
       {"P f00000 0", "P f00001 0", "P f00000 2", "E f00000", "P f00001 2",
        "E f00001", "P f00002 0", "P f00002 2", "E f00002"}},
      {{"--files", "2", "--size", "2", "--payload", "1", "--interleave", "9",
        "--no-end", "--dirs", "2"},
       {"P d000/f00000 0", "P d001/f00001 0"}},
      {{"--files", "2", "--size", "0"},
       {"P f00000 0", "E f00000", "P f00001 0", "E f00001"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    EXPECT_EQ(sequence(decode(generate(c.args))), c.chunks);
  }
}

// --shuffle changes the order of the payloads, of one file and across the
// open files, but never the files themselves.
TEST_F(Xbgen, ShuffleReordersChunksNotContents) {
  const Args plain = {"--files", "4", "--size", "256K", "--payload", "4K",
                      "--interleave", "4"};
  Args shuffled = plain;
  shuffled.push_back("--shuffle");
  std::vector<Piece> before = decode(generate(plain));
  std::vector<Piece> after = decode(generate(shuffled));

  EXPECT_EQ(assemble(before), assemble(after));

  // Within a file: the offsets out of order.
  std::vector<std::uint64_t> offsets;
  for (const Piece& p : after) {
    if (p.path == "f00000" && p.type == ChunkTypePayload) {
      offsets.push_back(p.offset);
    }
  }
  EXPECT_FALSE(std::is_sorted(offsets.begin(), offsets.end()));

  // Across files: still mixed, but no longer in turn.
  auto paths = [](const std::vector<Piece>& pieces) {
    std::vector<std::string> out;
    out.reserve(pieces.size());
    for (const Piece& p : pieces) out.push_back(p.path);
    return out;
  };
  std::vector<std::string> order = paths(after);
  EXPECT_NE(order, paths(before));
  auto switches = std::inner_product(
      order.begin() + 1, order.end(), order.begin(), 0, std::plus<>(),
      std::not_equal_to<>());
  EXPECT_GT(switches, 16);
}

// Contents depend on the seed and the file's number only: another payload
// size or interleaving cuts the same files differently.
TEST_F(Xbgen, ContentsDependOnSeedOnly) {
  const Args base = {"--files", "3", "--size", "100000"};
  auto files = [&](Args extra) {
    Args args = base;
    args.insert(args.end(), extra.begin(), extra.end());
    return assemble(decode(generate(args)));
  };
  auto reference = files({});
  EXPECT_EQ(files({"--payload", "333", "--interleave", "2", "--shuffle"}),
            reference);
  EXPECT_NE(files({"--seed", "2"}), reference);
}

// --text: the same files, cut the same way, of syllables instead of random
// bytes; a file's bytes do not depend on how it is cut into payloads.
TEST_F(Xbgen, TextReadsLikeText) {
  const Args random = {"--files", "3", "--size", "60000", "--payload", "1000",
                       "--interleave", "2"};
  Args text = random;
  text.push_back("--text");
  std::map<std::string, std::string> files = assemble(decode(generate(text)));
  std::map<std::string, std::string> randomFiles =
      assemble(decode(generate(random)));
  ASSERT_EQ(files.size(), randomFiles.size());
  for (const auto& [path, bytes] : files) {
    EXPECT_EQ(bytes.size(), randomFiles[path].size());
    EXPECT_NE(bytes, randomFiles[path]);
    EXPECT_EQ(bytes.find_first_not_of(" ,.\nAabcdefghilmnoprstuvwy"),
              std::string::npos);
  }
  Args recut = text;
  recut.insert(recut.end(), {"--payload", "777"});
  EXPECT_EQ(assemble(decode(generate(recut))), files);
}

TEST_F(Xbgen, SameSeedSameBytes) {
  const Args args = {"--files", "20", "--min-file", "1", "--max-file",
                     "2K", "--payload", "512", "--interleave", "3",
                     "--shuffle", "--dirs", "3", "--seed", "12345"};
  std::string first = generate(args);
  EXPECT_EQ(generate(args), first);

  testing::TempDir dir;
  Args toFile = args;
  toFile.insert(toFile.end(), {"-o", dir / "a.xb"});
  EXPECT_EQ(generate(toFile), "");
  EXPECT_EQ(testing::ReadFile(dir / "a.xb"), first);

  Args otherSeed = args;
  otherSeed.back() = "12346";
  EXPECT_NE(generate(otherSeed), first);
}

TEST_F(Xbgen, ListNamesFilesInSortedOrderOverTheDirectories) {
  auto files = listFiles({"--files", "10", "--dirs", "3", "--size", "1000"});
  ASSERT_EQ(files.size(), 10u);
  EXPECT_EQ(files.front(), std::make_pair(std::string("d000/f00000"),
                                          std::uint64_t{100}));
  EXPECT_EQ(files.back().first, "d002/f00009");
  std::set<std::string> dirs;
  for (const auto& f : files) dirs.insert(f.first.substr(0, 4));
  EXPECT_EQ(dirs.size(), 3u);
  EXPECT_TRUE(std::is_sorted(files.begin(), files.end()));
}

// A bad command line: status 2, the reason and the usage text on standard
// error, nothing on standard output.
TEST_F(Xbgen, BadOptions) {
  const struct {
    Args args;
    std::string reason;
  } cases[] = {
      {{"--files"}, "option --files needs a value"},
      {{"--files", "-1"}, "invalid value '-1' for --files"},
      {{"--files=ten"}, "invalid value 'ten' for --files"},
      {{"--size", "1Q"}, "invalid value '1Q' for --size"},
      {{"--size", "99999999999G"}, "for --size"},
      {{"--payload", "0"}, "for --payload"},
      {{"--payload", "2G"}, "for --payload"},
      {{"--interleave", "0"}, "for --interleave"},
      {{"--seed", "18446744073709551616"}, "for --seed"},
      {{"--size", "2K", "--max-file", "1K"}, "--size cannot be combined"},
      {{"--min-file", "2K", "--max-file", "1K"}, "is larger than --max-file"},
      {{"--shuffle=yes"}, "option --shuffle takes no value"},
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"-x"}, "unknown option '-x'"},
      {{"archive.xb"}, "unexpected argument 'archive.xb'"},
      {{"-o"}, "option -o needs a value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    testing::RunResult r = testing::RunBinary(xbgenBinary(), c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("xbgen: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("\nUsage: xbgen"), std::string::npos) << r.err;
  }
}

// The generator's own CRC-32, which the archives above are checked with,
// gives the published values.
TEST(XbgenCrc32, PublishedValues) {
  for (const auto& known : testing::kCrc32KnownAnswers) {
    EXPECT_EQ(xbgen::Crc32(known.bytes), known.crc) << '"' << known.bytes << '"';
  }
}

TEST_F(Xbgen, HelpAndOutputErrors) {
  testing::RunResult help = testing::RunBinary(xbgenBinary(), {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: xbgen", 0), 0u) << help.out;
  EXPECT_EQ(help.err, "");

  testing::TempDir dir;
  std::string target = (dir / "missing") + "/a.xb";
  testing::RunResult r =
      testing::RunBinary(xbgenBinary(), {"-o", target});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("xbgen: open " + target + ": ", 0), 0u) << r.err;

#ifndef _WIN32
  r = testing::RunBinary(xbgenBinary(), {"-o", "/dev/full"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("xbgen: write /dev/full: ", 0), 0u) << r.err;
#endif
}

}  // namespace
}  // namespace tarnwick
