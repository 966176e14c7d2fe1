/*
 * Builds error values and reads their text back; Path only composes a text, and New makes the
 * shared value.
 */
#include "tarnwick/messages/error_value.h"

namespace tarnwick {

Error Error::New(std::string_view text, Code code) {
  return Error(std::make_shared<const Value>(Value{code, std::string(text)}));
}

Error Error::Path(std::string_view op, std::string_view path,
                  std::string_view reason, Code code) {
  std::string text;
  text.reserve(op.size() + path.size() + reason.size() + 3);
  text.append(op).append(" ").append(path).append(": ").append(reason);
  return New(text, code);
}

const std::string& Error::Text() const {
  // Text returns a reference, so the empty text must outlive the call.
  static const std::string empty;
  return value_ ? value_->text : empty;
}

}  // namespace tarnwick
