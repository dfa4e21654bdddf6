#pragma once

#include <cstdint>

// The race frame and the overview frame, in the order written down in
// race_frame_order.cpp. The engine frame runs one of them per frame through
// the race hooks (InstallGameHooks).
void RunRaceFrame();
void RunOverviewFrame();

// The demo camera's next car: steps the generator `state` until a car other
// than `current` comes up among `carCount` cars, then once more for the time
// until the next pick (5 to 14 s, into `timer`). A generator stuck on one
// value (its state 0 or 2^31) gives up after a bounded number of tries and
// takes the next car in order. `current` is returned when there is no other
// car.
int32_t PickDemoCar(uint32_t* state, int32_t carCount, int32_t current, float* timer);

// Identification markers over objects: the object's position and flags
// word (both top bits set: the marker fades in, else out), the marker kind
// and its opacity. An entry without an object is skipped.
struct IdentMarkerRecord {
  const float* Position = nullptr;
  const uint32_t* Flags = nullptr;
  int32_t Kind = 0;
  float Alpha = 0;
};
constexpr int kIdentMarkerSlots = 32;
extern IdentMarkerRecord IdentMarkers[kIdentMarkerSlots];
