#pragma once

// The time threads really ran, for tests that bound how long work takes:
// unlike the wall clock it does not grow while a loaded machine keeps the
// threads waiting for a processor.

#include <time.h>

#include <cstdint>

namespace testsupport {

inline int64_t CpuClockNs(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The time the calling thread has run, in nanoseconds.
inline int64_t ThreadCpuNs() {
  return CpuClockNs(CLOCK_THREAD_CPUTIME_ID);
}

// The same in seconds.
inline double ThreadCpuSeconds() {
  return double(ThreadCpuNs()) * 1e-9;
}

// The time every thread of the process has run together, in seconds: for
// work the calling thread hands to others and waits for.
inline double ProcessCpuSeconds() {
  return double(CpuClockNs(CLOCK_PROCESS_CPUTIME_ID)) * 1e-9;
}

}  // namespace testsupport
