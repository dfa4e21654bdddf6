#pragma once

#include <cstdint>
#include <functional>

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

// A manual clock whose Sleep runs a script after it moved on: code that waits
// by sleeping (the binding capture polls the input between its sleeps) sees
// the script change the world between its polls. Past `limitMs` every sleep
// calls `onLimit` (so a wait that never ends can be ended).
class ScriptClock final : public platform::Clock {
 public:
  uint32_t Milliseconds() override { return now; }
  int64_t PerfCounter() override { return int64_t(now) * 1000; }
  int64_t PerfFrequency() override { return 1000000; }
  void Sleep(uint32_t ms) override {
    now += ms;
    ++sleeps;
    if (script) script(now);
    if (now > limitMs && onLimit) onLimit();
  }

  std::function<void(uint32_t)> script;
  std::function<void()> onLimit;
  uint32_t limitMs = 0xFFFFFFFFu;
  uint32_t now = 0;
  int sleeps = 0;
};

}  // namespace testsupport
