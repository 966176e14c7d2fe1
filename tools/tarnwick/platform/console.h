// What the progress display needs of the outside world: a monotonic clock
// and a console stream. The program hands in the real ones (platform.h);
// tests hand in fakes.
#pragma once

#include <cstdint>
#include <string_view>

namespace tarnwick {

class Clock {
 public:
  virtual ~Clock() = default;
  // Nanoseconds on a monotonic clock with an arbitrary origin.
  virtual std::int64_t NowNanos() = 0;
};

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
