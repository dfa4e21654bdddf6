// The cars' ticker rings: the lead-in of blanks, the "+ text +" frame and
// the message that no longer fits.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "hud/ticker.h"
#include "state/car_record.h"

namespace {

TEST(TickerTest, MessagesQueueBehindTheLeadInUntilTheRingIsFull) {
  AutoStruct& car = CarArray[2];
  car.SlotIndex = 2;
  ClearTicker(&car);
  AddTickerMessage(&car, "Tyre burst");
  const std::string first = std::string(kTickerLeadIn, ' ') + "+ Tyre burst +";
  EXPECT_EQ(CarTickers[2].Text, first);
  AddTickerMessage(&car, "Gear 3 broken");
  EXPECT_EQ(CarTickers[2].Text, first + "+ Gear 3 broken +") << "no second lead-in";
  // A message that would pass the ring's 256 bytes is dropped whole.
  const int used = CarTickers[2].Length;
  const std::string fits(size_t(kTickerBytes - used - 5), 'x');
  AddTickerMessage(&car, (fits + "y").c_str());
  EXPECT_EQ(CarTickers[2].Length, used);
  AddTickerMessage(&car, fits.c_str());
  EXPECT_EQ(CarTickers[2].Length, kTickerBytes - 1);
  ClearTicker(&car);
  EXPECT_EQ(CarTickers[2].Length, 0);
  // A car outside the slots has no ring.
  auto stray = std::make_unique<AutoStruct>();
  stray->SlotIndex = 9;
  AddTickerMessage(stray.get(), "lost");
}

}  // namespace
