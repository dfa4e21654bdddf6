/*
 * Sends the Windows-style time calls through one process-wide clock pointer, falling back to a
 * steady clock while that pointer is null.
 */
#include "platform/clock.h"

#include <chrono>
#include <thread>

namespace platform {
namespace {

int64_t SteadyNowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

SteadyClock& DefaultClock() {
  // Built on first use, so its milliseconds count from the first call that finds no installed
  // clock.
  static SteadyClock clock;
  return clock;
}

// Not owned: an installed clock must outlive its use.
std::atomic<Clock*> g_installed{nullptr};

}  // namespace

SteadyClock::SteadyClock() : start_ns_(SteadyNowNs()) {}

uint32_t SteadyClock::Milliseconds() {
  // The cast wraps to 0 after 2^32 ms, about 49.7 days.
  return uint32_t((SteadyNowNs() - start_ns_) / 1000000);
}

int64_t SteadyClock::PerfCounter() {
  return SteadyNowNs();
}

int64_t SteadyClock::PerfFrequency() {
  return 1000000000;
}

void SteadyClock::Sleep(uint32_t ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

Clock& GetClock() {
  Clock* c = g_installed.load(std::memory_order_acquire);
  return c ? *c : DefaultClock();
}

void SetClock(Clock* clock) {
  // Pairs with the acquire load in GetClock, so a thread that sees the pointer also sees the
  // constructed clock.
  g_installed.store(clock, std::memory_order_release);
}

uint32_t TimeGetTime() {
  return GetClock().Milliseconds();
}
uint32_t GetTickCount() {
  return GetClock().Milliseconds();
}
int64_t QueryPerformanceCounter() {
  return GetClock().PerfCounter();
}
int64_t QueryPerformanceFrequency() {
  return GetClock().PerfFrequency();
}
void Sleep(uint32_t ms) {
  GetClock().Sleep(ms);
}

}  // namespace platform
