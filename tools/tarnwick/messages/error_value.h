// Error values.
//
// An Error is either "none" (success, a null pointer, free to copy) or a
// shared, immutable text. Every operation that can fail returns one, and its
// caller passes it on at once; nothing is thrown.
//
// Two errors are equal when they are the same value: copies of one error
// compare equal, while two errors made separately by Error::New never do,
// whatever their texts. That identity is how the few named errors of the
// program (the end of the stream, the read error of the chunk reader) are
// told apart from all others.
//
// Thread safety: an Error may be copied and read from any thread.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace tarnwick {

class Error {
 public:
  // No error.
  Error() = default;

  // A new error value with the given text, distinct from every other.
  static Error New(std::string_view text) {
    return Error(std::make_shared<const std::string>(text));
  }

  // A file-system error: the operation word, a space, the path, ": " and
  // the reason ("open out/a: is a directory").
  static Error Path(std::string_view op, std::string_view path,
                    std::string_view reason);

  bool ok() const { return text_ == nullptr; }
  explicit operator bool() const { return text_ != nullptr; }

  // The text of the error; empty for no error.
  const std::string& Text() const;

  friend bool operator==(const Error& a, const Error& b) {
    return a.text_ == b.text_;
  }

 private:
  explicit Error(std::shared_ptr<const std::string> text)
      : text_(std::move(text)) {}

  std::shared_ptr<const std::string> text_;
};

}  // namespace tarnwick
