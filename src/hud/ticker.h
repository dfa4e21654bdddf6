#pragma once

#include <cstdint>

struct AutoStruct;

// The ticker of each car: messages run through a 256-byte ring as
// "+ text +", behind at least 32 blanks of lead-in.
constexpr int kTickerBytes = 256;
constexpr int kTickerLeadIn = 32;

struct TickerRing {
  char Text[kTickerBytes + 1];
  int32_t Length;  // bytes queued
};
// One ring per car slot.
extern TickerRing CarTickers[8];

// Appends "+ text +" to the car's ring; pads the ring with blanks to the
// lead-in first; drops the message when it does not fit.
void AddTickerMessage(AutoStruct* car, const char* text);
// Empties the car's ring.
void ClearTicker(AutoStruct* car);
