#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace testsupport {

// Bounds a case that might never return (a script the engine fails to stop)
// on the wall clock: while the watchdog lives, a case that runs past
// `seconds` ends the test process with a failure naming `what`, instead of
// leaving it hanging. Nothing waits on the clock when the case returns in
// time: the destructor wakes the watchdog at once.
class Watchdog {
 public:
  Watchdog(double seconds, std::string what) : what_(std::move(what)) {
    thread_ = std::thread([this, seconds] {
      std::unique_lock<std::mutex> lock(mutex_);
      if (!done_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return finished_; })) {
        std::fprintf(stderr, "Watchdog: \"%s\" still ran after %.0f s: the case is not bounded\n",
                     what_.c_str(), seconds);
        std::fflush(stderr);
        std::_Exit(1);
      }
    });
  }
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
  std::string what_;
  std::mutex mutex_;
  std::condition_variable done_;
  bool finished_ = false;
  std::thread thread_;
};

}  // namespace testsupport
