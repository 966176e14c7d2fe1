// MessageLog: a message sink that keeps every message it is handed, in
// order, so that tests and fuzz targets read them as values.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tarnwick/messages/sink.h"

namespace tarnwick::testing {

class MessageLog : public MessageSink {
 public:
  void Report(std::string_view text) override { messages.emplace_back(text); }

  std::vector<std::string> messages;
};

}  // namespace tarnwick::testing
