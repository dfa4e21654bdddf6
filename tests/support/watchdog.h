#pragma once

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "support/cpu_time.h"

namespace testsupport {

// Ends a case that never returns (a script the engine fails to stop, a wait
// for a thread that never gets there) instead of leaving it hanging: while
// the watchdog lives, the test process ends with a failure naming `what`
// once the thread that made it has run `cpuSeconds` of its own time, or once
// kHungAfterSeconds have passed on the wall clock (a case kept waiting off
// the processor). Neither bounds the machine's speed: the thread's own time
// does not grow while a busy machine keeps it waiting for a processor, and
// the wall clock's bound is minutes, far beyond any case on any machine.
// Nothing waits on the clock when the case returns in time: the destructor
// wakes the watchdog at once.
class Watchdog {
 public:
  static constexpr double kHungAfterSeconds = 300.0;

  Watchdog(double cpuSeconds, std::string what) : what_(std::move(what)) {
    clockid_t clock{};
    const bool ownTime = pthread_getcpuclockid(pthread_self(), &clock) == 0;
    const int64_t ranBefore = ownTime ? CpuClockNs(clock) : 0;
    const auto start = std::chrono::steady_clock::now();
    thread_ = std::thread([this, cpuSeconds, clock, ownTime, ranBefore, start] {
      std::unique_lock<std::mutex> lock(mutex_);
      for (;;) {
        const double ran = ownTime ? double(CpuClockNs(clock) - ranBefore) * 1e-9 : 0.0;
        const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (ran >= cpuSeconds) {
          std::fprintf(stderr, "Watchdog: \"%s\" has run %.0f s of its own time: the case is not bounded\n",
                       what_.c_str(), cpuSeconds);
          End();
        }
        if (waited >= kHungAfterSeconds) {
          std::fprintf(stderr, "Watchdog: \"%s\" still waits after %.0f s: the case hangs\n", what_.c_str(),
                       kHungAfterSeconds);
          End();
        }
        // A thread runs at most as fast as time passes: its bound cannot
        // come sooner than the time it has left.
        const double next = std::min(cpuSeconds - ran, kHungAfterSeconds - waited);
        if (done_.wait_for(lock, std::chrono::duration<double>(next), [this] { return finished_; })) return;
      }
    });
  }
  // A case that waits for other threads (and may spin while it waits): only
  // the wall clock's bound of minutes ends it.
  explicit Watchdog(std::string what) : Watchdog(kHungAfterSeconds, std::move(what)) {}
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      finished_ = true;
    }
    done_.notify_one();
    thread_.join();
  }

 private:
  [[noreturn]] static void End() {
    std::fflush(stderr);
    std::_Exit(1);
  }

  std::string what_;
  std::mutex mutex_;
  std::condition_variable done_;
  bool finished_ = false;
  std::thread thread_;
};

}  // namespace testsupport
