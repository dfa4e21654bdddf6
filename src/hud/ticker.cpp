/*
 * Queues each car's messages as plain text in the buffer of its slot. AddTickerMessage appends
 * behind what is already there, and ClearTicker starts again from the beginning.
 */
#include "hud/ticker.h"

#include <cstring>

#include "state/car_record.h"

static_assert(kCarSlots == 8);

TickerRing CarTickers[8];

namespace {

TickerRing* RingOf(const AutoStruct* car) {
  if (!car || car->SlotIndex < 0 || car->SlotIndex >= kCarSlots) return nullptr;
  return &CarTickers[car->SlotIndex];
}

void Append(TickerRing& r, const char* text, size_t n) {
  std::memcpy(r.Text + r.Length, text, n);
  r.Length += int32_t(n);
  r.Text[r.Length] = 0;
}

}  // namespace

void AddTickerMessage(AutoStruct* car, const char* text) {
  TickerRing* r = RingOf(car);
  if (!r || !text) return;
  const size_t n = std::strlen(text);
  const size_t lead = r->Length < kTickerLeadIn ? size_t(kTickerLeadIn - r->Length) : 0;
  // The 5 covers "+ ", " +" and a spare byte: an empty buffer takes at most 219 characters (32 +
  // 219 + 5 = 256).
  if (size_t(r->Length) + lead + n + 5 > size_t(kTickerBytes)) return;
  for (size_t i = 0; i < lead; ++i) Append(*r, " ", 1);
  Append(*r, "+ ", 2);
  Append(*r, text, n);
  Append(*r, " +", 2);
}

void ClearTicker(AutoStruct* car) {
  if (TickerRing* r = RingOf(car)) {
    r->Length = 0;
    r->Text[0] = 0;
  }
}
