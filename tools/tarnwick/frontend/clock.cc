// The program's monotonic clock, the same on every platform.
#include "tarnwick/frontend/clock.h"

#include <chrono>

namespace tarnwick {
namespace {

class SteadyClock : public Clock {
 public:
  std::int64_t NowNanos() override {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
};

}  // namespace

Clock& SystemClock() {
  static SteadyClock clock;
  return clock;
}

}  // namespace tarnwick
