#pragma once

#include "platform/clock.h"

namespace testsupport {

// Installs a manual clock for the lifetime of the object and restores the
// previous one afterwards.
class ScopedManualClock {
 public:
  explicit ScopedManualClock(uint32_t start_ms = 0) : clock_(start_ms), prev_(&platform::GetClock()) {
    platform::SetClock(&clock_);
  }
  ~ScopedManualClock() { platform::SetClock(prev_); }
  ScopedManualClock(const ScopedManualClock&) = delete;
  ScopedManualClock& operator=(const ScopedManualClock&) = delete;

  platform::ManualClock& clock() { return clock_; }
  void AdvanceMs(uint32_t ms) { clock_.AdvanceMs(ms); }

 private:
  platform::ManualClock clock_;
  platform::Clock* prev_;
};

}  // namespace testsupport
