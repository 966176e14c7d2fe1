// Writes the seed corpus of the fuzz targets: small archives, one per
// file, that reach every kind of chunk, path and failure the extraction
// knows, so that fuzzing starts from inputs that get deep.
//
// Usage: make_corpus DIR   (DIR is created; existing seeds are replaced)
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "xbgen/encode.h"

namespace {

using xbgen::AppendEndChunk;
using xbgen::AppendPayloadChunk;
using xbgen::AppendRawPayloadChunk;

// Each pair is a file name and the archive bytes for it. Names must be unique, as main would
// overwrite an earlier seed of the same name.
std::vector<std::pair<std::string, std::string>> seeds() {
  std::vector<std::pair<std::string, std::string>> out;
  auto add = [&out](std::string name, auto build) {
    std::string bytes;
    build(bytes);
    out.emplace_back(std::move(name), std::move(bytes));
  };
  add("one-payload", [](std::string& b) { AppendPayloadChunk(b, "a", 0, "abc"); });
  add("end-only", [](std::string& b) { AppendEndChunk(b, "a"); });
  // The second half of "hello world" comes first, at offset 6, with a chunk of another file
  // between the halves; "g" is then ended twice.
  add("interleaved", [](std::string& b) {
    AppendPayloadChunk(b, "d/e/f", 6, "world");
    AppendPayloadChunk(b, "g", 0, "other");
    AppendPayloadChunk(b, "d/e/f", 0, "hello ");
    AppendEndChunk(b, "d/e/f");
    AppendEndChunk(b, "g");
    AppendEndChunk(b, "g");
  });
  // Bytes 4 to 7 are written twice, and the jump from 12 to 100 leaves 88 bytes that no chunk
  // covers.
  add("overlap-and-gap", [](std::string& b) {
    AppendPayloadChunk(b, "x", 0, "aaaaaaaa");
    AppendPayloadChunk(b, "x", 4, "bbbbbbbb");
    AppendPayloadChunk(b, "x", 100, "c");
  });
  // Bit 0x01 of the flags lets a reader accept an unknown type; the next seed sets only 0x02, so
  // its type is refused.
  add("unknown-accepted", [](std::string& b) {
    AppendPayloadChunk(b, "u", 0, "unknown", 0x01, 'X');
    AppendEndChunk(b, "u", 0xFF);
  });
  add("unknown-refused",
      [](std::string& b) { AppendPayloadChunk(b, "u", 0, "x", 0x02, 'p'); });
  add("empty-paths", [](std::string& b) {
    AppendPayloadChunk(b, "", 0, "x");
  });
  add("dot-paths", [](std::string& b) {
    AppendPayloadChunk(b, "a/..", 0, "x");
    AppendEndChunk(b, ".");
  });
  add("climbing", [](std::string& b) {
    AppendPayloadChunk(b, "ok", 0, "x");
    AppendPayloadChunk(b, "a/../../x", 0, "x");
  });
  add("absolute", [](std::string& b) { AppendEndChunk(b, "/etc/x"); });
  add("bad-checksum", [](std::string& b) {
    AppendRawPayloadChunk(b, "c", 3, 0, 12345, "abc");
  });
  // The header declares 10 payload bytes but only 3 follow, so the input ends inside the payload.
  add("truncated-payload", [](std::string& b) {
    AppendRawPayloadChunk(b, "t", 10, 0, 0, "abc");
  });
  // Cutting 5 of the path's 14 bytes leaves "long/path" where the length field still says 14.
  add("truncated-path", [](std::string& b) {
    AppendEndChunk(b, "long/path/name");
    b.resize(b.size() - 5);
  });
  add("payload-after-end", [](std::string& b) {
    AppendPayloadChunk(b, "e", 0, "abc");
    AppendEndChunk(b, "e");
    AppendPayloadChunk(b, "e", 0, "");
    AppendPayloadChunk(b, "e", 3, "d");
  });
  // 5 GiB does not fit in 32 bits, and 2^63 is one more than the largest signed 64-bit offset.
  add("far-offsets", [](std::string& b) {
    AppendPayloadChunk(b, "far", std::uint64_t{5} << 30, "tail");
    AppendPayloadChunk(b, "far", std::uint64_t{1} << 63, "x");
  });
  // "f" exists as a regular file by the time the second path needs it as a directory; the next
  // seed has the reverse conflict.
  add("through-a-file", [](std::string& b) {
    AppendPayloadChunk(b, "f", 0, "x");
    AppendPayloadChunk(b, "f/g", 0, "y");
  });
  add("names-a-directory", [](std::string& b) {
    AppendPayloadChunk(b, "d/f", 0, "x");
    AppendPayloadChunk(b, "d", 0, "y");
  });
  add("zero-byte", [](std::string& b) {
    // The explicit length 3 keeps the zero byte; without it the string would stop at "a".
    AppendPayloadChunk(b, std::string("a\0b", 3), 0, "x");
  });
  add("spellings", [](std::string& b) {
    AppendPayloadChunk(b, "s/t", 0, "one");
    AppendPayloadChunk(b, "./s/t", 3, "two");
    AppendPayloadChunk(b, "s//t/", 6, "three");
    AppendEndChunk(b, "s/t");
  });
  add("wrong-magic-after-end", [](std::string& b) {
    AppendEndChunk(b, "w");
    AppendRawPayloadChunk(b, "", 0, 0, 0, "");
    // With an empty path and payload the last chunk is 14 + 20 = 34 bytes, so this offset is the
    // start of its magic. A longer path or payload there would need a larger offset.
    b.replace(b.size() - 34, 8, "XBSTCK02");
  });
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_corpus DIR\n";
    return 2;
  }
  std::filesystem::path dir = argv[1];
  std::filesystem::create_directories(dir);
  for (const auto& [name, bytes] : seeds()) {
    // Only files named by a current seed are replaced; others already in the directory stay.
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) {
      std::cerr << "make_corpus: cannot write " << (dir / name).string()
                << "\n";
      return 1;
    }
  }
  return 0;
}
