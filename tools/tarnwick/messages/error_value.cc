#include "tarnwick/messages/error_value.h"

namespace tarnwick {

Error Error::Path(std::string_view op, std::string_view path,
                  std::string_view reason) {
  std::string text;
  text.reserve(op.size() + path.size() + reason.size() + 3);
  text.append(op).append(" ").append(path).append(": ").append(reason);
  return New(text);
}

const std::string& Error::Text() const {
  static const std::string empty;
  return text_ ? *text_ : empty;
}

}  // namespace tarnwick
