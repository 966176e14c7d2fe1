// MessageSink: where a part of the program that runs on its own reports
// its messages. The program's sink writes each one to standard error as it
// comes; tests hand in a sink that records them.
//
// Thread safety: a sink is called from the thread that was handed it.
#pragma once

#include <string_view>

namespace tarnwick {

class MessageSink {
 public:
  virtual ~MessageSink() = default;
  // One whole message, without a line end, exactly as it is to be shown.
  virtual void Report(std::string_view text) = 0;
};

}  // namespace tarnwick
