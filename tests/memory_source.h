// Byte sources over a string, for tests: they hand out at most `step` bytes
// per read and can end with a failure instead of the end of input, or
// report the end together with the last bytes.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>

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

}  // namespace tarnwick::testing
