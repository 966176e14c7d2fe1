// A monotonic clock as the progress display sees it. The program hands
// in SystemClock; tests hand in fakes.
#pragma once

#include <cstdint>

namespace tarnwick {

class Clock {
 public:
  virtual ~Clock() = default;
  // Nanoseconds on a monotonic clock with an arbitrary origin.
  virtual std::int64_t NowNanos() = 0;
};

// The system's monotonic clock (std::chrono::steady_clock).
Clock& SystemClock();

}  // namespace tarnwick
