#pragma once

#include <atomic>
#include <cstdint>

namespace platform {

// Time source of the whole program. The game reads time only through the
// installed clock, so tests can run it on a manual one and never wait on the
// wall clock.
class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since an arbitrary start; wraps like a 32-bit tick counter.
  virtual uint32_t Milliseconds() = 0;
  // High-resolution counter and its ticks per second.
  virtual int64_t PerfCounter() = 0;
  virtual int64_t PerfFrequency() = 0;
  // Gives up the thread for about `ms` milliseconds.
  virtual void Sleep(uint32_t ms) = 0;
};

// The steady clock of the machine.
class SteadyClock final : public Clock {
 public:
  SteadyClock();
  uint32_t Milliseconds() override;
  int64_t PerfCounter() override;
  int64_t PerfFrequency() override;
  void Sleep(uint32_t ms) override;

 private:
  int64_t start_ns_;
};

// A clock that only moves when told to. Sleep advances it instead of
// blocking, so code that waits on time runs instantly under test.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(uint32_t start_ms = 0) : now_us_(int64_t(start_ms) * 1000) {}
  uint32_t Milliseconds() override { return uint32_t(now_us_.load() / 1000); }
  int64_t PerfCounter() override { return now_us_.load(); }
  int64_t PerfFrequency() override { return 1000000; }
  void Sleep(uint32_t ms) override { AdvanceMs(ms); }

  void AdvanceMs(uint32_t ms) { now_us_ += int64_t(ms) * 1000; }
  void AdvanceUs(int64_t us) { now_us_ += us; }
  void SetMs(uint32_t ms) { now_us_ = int64_t(ms) * 1000; }

 private:
  std::atomic<int64_t> now_us_;
};

// The installed clock (a SteadyClock unless replaced). SetClock(nullptr)
// restores the steady clock.
Clock& GetClock();
void SetClock(Clock* clock);

// The Windows time calls the game is written against, on the installed clock.
uint32_t TimeGetTime();
uint32_t GetTickCount();
int64_t QueryPerformanceCounter();
int64_t QueryPerformanceFrequency();
void Sleep(uint32_t ms);

}  // namespace platform
