/*
 * Streams a synthetic archive, or its file listing, to an output, stopping at the first write
 * error. A window of open files is kept; each pass picks one, derives the next chunk's offset and
 * length from its counters, and has the writer fill, checksum and send it. A finished file gives
 * its slot to the next numbered file until none is left and the window drains.
 */
#include "xbgen/generate.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <string>

#include "xbgen/checksum.h"
#include "xbgen/encode.h"
#include "xbgen/layout.h"
#include "xbgen/random.h"

namespace xbgen {
namespace {

using tarnwick::Error;

struct OpenFile {
  std::string path;
  std::uint64_t size;
  std::uint64_t contentKey;
  std::uint64_t chunks;      // payload chunks in all
  std::uint64_t written = 0;  // payload chunks so far
  Permutation order;          // of the chunk numbers, when shuffled
};

OpenFile openFile(const Layout& layout, const Options& options,
                  std::uint64_t i) {
  std::uint64_t size = layout.Size(i);
  // Rounds up without the overflow that size + payload - 1 could have; size 0 is split off since
  // size - 1 would wrap. With payload 65536, 100000 bytes give 99999 / 65536 + 1 = 2 chunks.
  std::uint64_t chunks = size == 0 ? 1 : (size - 1) / options.payload + 1;
  return OpenFile{layout.Path(i), size, layout.ContentKey(i), chunks, 0,
                  Permutation(chunks, StreamKey(options.seed, kOrderStream,
                                                i))};
}

// Encodes chunks onto the output, making each payload in one reused buffer.
class ChunkWriter {
 public:
  // largestPayload must cover every later Payload call, which fills the buffer without checking n.
  ChunkWriter(Output& out, std::uint64_t largestPayload, bool text)
      : out_(out),
        payload_(new char[std::max<std::uint64_t>(largestPayload, 1)]),
        text_(text) {}

  Error Payload(const OpenFile& file, std::uint64_t offset, std::size_t n) {
    (text_ ? FillText : FillBytes)(file.contentKey, offset, payload_.get(), n);
    std::string_view payload(payload_.get(), n);
    // The header alone: the payload goes to the output straight from its
    // buffer.
    head_.clear();
    AppendRawPayloadChunk(head_, file.path, n, offset, Crc32(payload), {});
    if (Error err = out_.Write(head_)) return err;
    return out_.Write(payload);
  }

  Error End(const OpenFile& file) {
    head_.clear();
    AppendEndChunk(head_, file.path);
    return out_.Write(head_);
  }

 private:
  Output& out_;
  std::unique_ptr<char[]> payload_;
  bool text_;
  std::string head_;
};

}  // namespace

Error WriteArchive(const Options& options, Output& out) {
  Layout layout(options);
  ChunkWriter writer(out, std::min(options.payload, layout.MaxSize()),
                     options.text);
  Rng pick(StreamKey(options.seed, kPickStream, 0));

  // In turn: the front file gives a chunk and moves to the back, where the
  // file that replaces it would stand too.
  std::deque<OpenFile> open;
  std::uint64_t next = 0;
  while (open.size() < options.interleave && next < layout.Count()) {
    open.push_back(openFile(layout, options, next++));
  }
  while (!open.empty()) {
    std::size_t i = options.shuffle ? pick.Below(open.size()) : 0;
    OpenFile& file = open[i];
    std::uint64_t chunk =
        options.shuffle ? file.order(file.written) : file.written;
    std::uint64_t offset = chunk * options.payload;
    // The last chunk is cut to what remains: with payload 65536, chunk 1 of a 100000-byte file
    // starts at 65536 and holds 34464 bytes.
    std::size_t n = static_cast<std::size_t>(
        std::min(options.payload, file.size - offset));
    if (Error err = writer.Payload(file, offset, n)) return err;

    if (++file.written == file.chunks) {
      if (options.endChunks) {
        if (Error err = writer.End(file)) return err;
      }
      if (next < layout.Count()) {
        // The assignment refills the slot that file refers to, so the window keeps its size;
        // without shuffle the newcomer then moves to the back below.
        file = openFile(layout, options, next++);
      } else if (options.shuffle) {
        // Order does not matter to a random pick, so the last file fills the gap instead of the
        // deque being shifted; the check avoids moving an element onto itself.
        if (i + 1 != open.size()) file = std::move(open.back());
        open.pop_back();
        continue;
      } else {
        open.pop_front();
        continue;
      }
    }
    if (!options.shuffle) {
      open.push_back(std::move(open.front()));
      open.pop_front();
    }
  }
  return Error();
}

Error WriteList(const Options& options, Output& out) {
  Layout layout(options);
  std::string line;
  for (std::uint64_t i = 0; i < layout.Count(); ++i) {
    line = layout.Path(i);
    line += ' ';
    line += std::to_string(layout.Size(i));
    line += '\n';
    if (Error err = out.Write(line)) return err;
  }
  return Error();
}

}  // namespace xbgen
