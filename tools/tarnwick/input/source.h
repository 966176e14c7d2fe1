// Byte sources: what the chunk reader reads from.
//
// A ByteSource hands out the bytes of a stream in order. One Read may return
// bytes together with the end of the stream or a failure; a source that has
// reported its end may be asked again. Sources are used by one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

namespace tarnwick {

struct ReadResult {
  enum Status { kOk, kEnd, kFail };
  std::size_t n = 0;  // bytes placed in the caller's buffer
  Status status = kOk;
};

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Places up to `n` bytes (n > 0) into `buf`. Returns kOk with at least one
  // byte, or kEnd / kFail with any number of bytes, zero included.
  virtual ReadResult Read(char* buf, std::size_t n) = 0;

  // How many bytes the source still holds, when that is known (a file of
  // known size); nullopt when it is not (a pipe).
  virtual std::optional<std::uint64_t> Remaining() const {
    return std::nullopt;
  }

  // Remaining, after asking again where the end is, for a source whose end
  // can move (a file that is still being written): a known end is a hint
  // for failing early, not the end of the input.
  virtual std::optional<std::uint64_t> Recount() { return Remaining(); }

  // The next `n` bytes (n > 0), consumed, as a view of memory that the
  // source holds them in already; empty, consuming nothing, when it does
  // not hold all of them. The view stays valid until the next Read or
  // Take. Spares the caller a copy; the default holds nothing.
  virtual std::string_view Take(std::size_t) { return {}; }
  // Up to `n` bytes (n > 0), consumed, as a view of memory that the source
  // holds them in, which it may first fill from its input; empty,
  // consuming nothing, when it holds none to give (a request it would
  // read straight into the caller's buffer, or the end or a failure of
  // the input, which a Read then reports). Valid as Take's view. Spares
  // the copy of a run that its buffer holds only in part; the default is
  // Take.
  virtual std::string_view TakeSome(std::size_t n) { return Take(n); }

  // How many bytes a Read would hand out now without waiting; 0 when none
  // are there or that cannot be told (a pipe can tell it, a file cannot).
  virtual std::size_t Ready() { return 0; }

  // Takes into the source's buffer what its input holds already, without
  // waiting, so that whoever writes the input can go on meanwhile. Called
  // between pieces of the caller's own work; views handed out stay valid.
  // Sources without such a buffer do nothing.
  virtual void ReadAhead() {}
};

// A source of known size, such as a regular file: counts what it hands out
// to tell how much remains. The size is the one learned when the file was
// opened until Recount asks `probe`, if given, for the current one (a file
// can grow while it is read); a size that cannot be learned changes
// nothing.
class SizedSource : public ByteSource {
 public:
  using SizeProbe = std::function<std::optional<std::uint64_t>()>;

  SizedSource(ByteSource& source, std::uint64_t size,
              SizeProbe probe = nullptr)
      : source_(source), size_(size), probe_(std::move(probe)) {}
  ReadResult Read(char* buf, std::size_t n) override {
    ReadResult r = source_.Read(buf, n);
    consumed_ += r.n;
    return r;
  }
  std::optional<std::uint64_t> Remaining() const override {
    return size_ > consumed_ ? size_ - consumed_ : 0;
  }
  std::optional<std::uint64_t> Recount() override {
    if (!probe_) return Remaining();
    if (std::optional<std::uint64_t> now = probe_()) size_ = *now;
    return Remaining();
  }

 private:
  ByteSource& source_;
  std::uint64_t size_;
  SizeProbe probe_;
  std::uint64_t consumed_ = 0;
};

// Reads its source in large blocks so that the many small fields of a chunk
// cost no system call each. Requests at least as large as the block go
// straight to the source. An end or failure reported together with bytes is
// held back until those bytes have been handed out.
class BufferedSource : public ByteSource {
 public:
  static constexpr std::size_t kDefaultBlock = std::size_t{256} * 1024;

  explicit BufferedSource(ByteSource& source,
                          std::size_t block = kDefaultBlock);
  ReadResult Read(char* buf, std::size_t n) override;
  std::optional<std::uint64_t> Remaining() const override;
  std::optional<std::uint64_t> Recount() override;
  std::string_view Take(std::size_t n) override;
  std::string_view TakeSome(std::size_t n) override;

 private:
  // Reads the next block into block_, which is empty, unless an end or
  // failure waits to be reported; false when it holds nothing after.
  bool refill();
  // What remains with `behind` remaining in the source: the unread bytes
  // of the block added.
  std::optional<std::uint64_t> withBlock(
      std::optional<std::uint64_t> behind) const;

  ByteSource& source_;
  std::unique_ptr<char[]> block_;
  std::size_t blockSize_;
  std::size_t begin_ = 0;  // first unread byte in block_
  std::size_t end_ = 0;    // one past the last valid byte in block_
  ReadResult::Status pending_ = ReadResult::kOk;
};

}  // namespace tarnwick
