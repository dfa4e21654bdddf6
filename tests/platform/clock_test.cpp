/*
 * Checks that the platform's time functions read a replaceable clock, and that a scoped
 * replacement puts the earlier one back.
 */
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "support/fake_clock.h"

TEST(Clock, ManualClockMovesOnlyWhenTold) {
  testsupport::ScopedManualClock clock(1000);
  EXPECT_EQ(platform::TimeGetTime(), 1000u);
  EXPECT_EQ(platform::TimeGetTime(), 1000u);
  platform::Sleep(250);  // advances instead of blocking
  EXPECT_EQ(platform::GetTickCount(), 1250u);
  clock.clock().AdvanceUs(1500);
  // 1250 ms plus 1500 us is 1251500 us: the millisecond functions drop the half, the counter keeps
  // it.
  EXPECT_EQ(platform::TimeGetTime(), 1251u);
  EXPECT_EQ(platform::QueryPerformanceCounter(), 1251500);
  EXPECT_EQ(platform::QueryPerformanceFrequency(), 1000000);
}

TEST(Clock, ScopedClockRestoresPrevious) {
  platform::Clock* before = &platform::GetClock();
  {
    testsupport::ScopedManualClock clock;
    EXPECT_NE(&platform::GetClock(), before);
  }
  EXPECT_EQ(&platform::GetClock(), before);
}
