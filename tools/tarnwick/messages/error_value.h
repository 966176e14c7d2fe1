// Error values.
//
// An Error is either "none" (success, a null pointer, free to copy) or a
// shared, immutable text with a code. Every operation that can fail
// returns one, and its caller passes it on at once or acts on it; nothing
// is thrown, and a returned error cannot be dropped unseen ([[nodiscard]]).
//
// The code tells a caller what kind of failure it is, so that the few
// failures the program acts on (the clean end of the stream, the read
// error of the chunk reader, a name already taken, a name that names
// nothing) are told apart
// from all others by asking, never by comparing texts. Most errors are
// kFailed.
//
// Thread safety: an Error may be copied and read from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace tarnwick {

class [[nodiscard]] Error {
 public:
  enum class Code : std::uint8_t {
    kOk,           // no error
    kFailed,       // a failure of no kind the program acts on
    kEndOfStream,  // the input ended before the first byte of a chunk
    kRead,         // the input fell short or failed inside a chunk
    kExists,       // something already stands at a name to be created
    kMissing,      // nothing stands at a name looked up, or on the way to it
  };

  // No error.
  Error() = default;

  // A new error value with the given text and code.
  static Error New(std::string_view text, Code code = Code::kFailed);

  // A file-system error: the operation word, a space, the path, ": " and
  // the reason ("open out/a: is a directory").
  static Error Path(std::string_view op, std::string_view path,
                    std::string_view reason, Code code = Code::kFailed);

  bool ok() const { return value_ == nullptr; }
  explicit operator bool() const { return value_ != nullptr; }

  Code code() const { return value_ ? value_->code : Code::kOk; }
  bool IsEndOfStream() const { return code() == Code::kEndOfStream; }
  bool IsReadError() const { return code() == Code::kRead; }
  bool IsExists() const { return code() == Code::kExists; }
  bool IsMissing() const { return code() == Code::kMissing; }

  // The text of the error; empty for no error.
  const std::string& Text() const;

 private:
  struct Value {
    Code code;
    std::string text;
  };
  explicit Error(std::shared_ptr<const Value> value)
      : value_(std::move(value)) {}

  std::shared_ptr<const Value> value_;
};

}  // namespace tarnwick
