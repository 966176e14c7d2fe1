/*
 * Keeps a display's total and description beside references to a clock and console that must
 * outlive it.
 */
#include "progress.h"

#include <utility>

namespace tarnwick {

// Draws nothing yet.
ProgressDisplay::ProgressDisplay(std::int64_t total, Clock& clock,
                                 Console& console)
    : clock_(clock), console_(console), total_(total) {}

void ProgressDisplay::SetDescription(std::string description) {
  // The parameter already belongs to this call, so moving avoids a second copy.
  description_ = std::move(description);
}

bool ProgressDisplay::SetPosition(std::int64_t) { return true; }

bool ProgressDisplay::Finish() { return true; }

}  // namespace tarnwick
