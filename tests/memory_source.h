// Byte sources over a string, for tests: they hand out at most `step` bytes
// per read and can end with a failure instead of the end of input, or
// report the end together with the last bytes.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "tarnwick/input/source.h"

namespace tarnwick::testing {

class MemorySource : public ByteSource {
 public:
  enum Ending { kEnd, kFail, kEndWithLastBytes };

  explicit MemorySource(std::string data, std::size_t step = SIZE_MAX,
                        Ending ending = kEnd)
      : data_(std::move(data)), step_(step), ending_(ending) {}

  ReadResult Read(char* buf, std::size_t n) override {
    ++reads_;
    std::size_t take = std::min({n, step_, data_.size() - at_});
    std::memcpy(buf, data_.data() + at_, take);
    at_ += take;
    bool exhausted = at_ == data_.size();
    switch (ending_) {
      case kEndWithLastBytes:
        if (exhausted) return {take, ReadResult::kEnd};
        break;
      case kEnd:
        if (take == 0) return {0, ReadResult::kEnd};
        break;
      case kFail:
        if (take == 0) return {0, ReadResult::kFail};
        break;
    }
    return {take, ReadResult::kOk};
  }

  std::size_t consumed() const { return at_; }
  int reads() const { return reads_; }

 private:
  std::string data_;
  std::size_t step_;
  Ending ending_;
  std::size_t at_ = 0;
  int reads_ = 0;
};

// A pipe that its writer fills in steps: each time the reader asks what is
// ready, `step` more bytes have arrived, as from a writer that kept going
// meanwhile; a read that finds nothing waits for the next step. Counts the
// reads that had to wait.
class SteppedPipe : public ByteSource {
 public:
  // `ending` comes with the last bytes: the end, or a failure.
  SteppedPipe(std::string data, std::size_t step,
              ReadResult::Status ending = ReadResult::kEnd)
      : data_(std::move(data)), step_(step), ending_(ending) {}

  ReadResult Read(char* buf, std::size_t n) override {
    // A read of no bytes, which a source is never asked for, is answered
    // as the system's read of a pipe answers it: like the end.
    if (n == 0) return {0, ReadResult::kEnd};
    if (at_ == arrived_) {
      ++waits_;
      arrive();
    }
    std::size_t take = std::min(n, arrived_ - at_);
    std::memcpy(buf, data_.data() + at_, take);
    at_ += take;
    return {take, at_ == data_.size() ? ending_ : ReadResult::kOk};
  }
  std::size_t Ready() override {
    arrive();
    return arrived_ - at_;
  }

  std::size_t consumed() const { return at_; }
  int waits() const { return waits_; }

 private:
  void arrive() { arrived_ = std::min(data_.size(), arrived_ + step_); }

  std::string data_;
  std::size_t step_;
  ReadResult::Status ending_;
  std::size_t arrived_ = 0;
  std::size_t at_ = 0;
  int waits_ = 0;
};

}  // namespace tarnwick::testing
