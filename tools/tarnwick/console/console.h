// A console stream as the progress display sees it. The platform layer
// gives standard error as one (platform::StderrConsole); tests hand in
// fakes. A layer of its own, so that the display, which draws on it, and
// the platform, which makes it, need not link each other.
#pragma once

#include <string_view>

namespace tarnwick {

class Console {
 public:
  virtual ~Console() = default;
  // Hands the whole text to the stream in one write; false on failure.
  virtual bool Write(std::string_view text) = 0;
  // Asks the system to flush the stream; failures are not reported.
  virtual void Flush() = 0;
  // Visible width in columns of the console behind the stream (or the
  // program's other console stream), or 0 when there is none.
  virtual int Width() = 0;
  // The console's output code page, or 0 where the platform has none.
  virtual unsigned CodePage() = 0;
};

}  // namespace tarnwick
