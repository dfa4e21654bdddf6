#pragma once

#include <cstdint>

// A tyre mark on the road: one quad that a sliding wheel lays. The car code
// builds it in the wheel's skid record and hands it to the effects' ring of
// marks when the piece is finished.

struct SkidMarkCorner {
  float Position[3];  // world units
  uint32_t Colour;    // A8R8G8B8; the alpha is the mark's strength at the corner
};

struct SkidMarkSegment {
  SkidMarkCorner Corners[4];  // in drawing order
  float Stamp;                // ReplayRecordClock at the middle of its laying time
};

// One per wheel, inside the car record.
enum : int16_t {
  kSkidNone = 0,     // no mark
  kSkidStarted = 1,  // a mark started, no quad yet
  kSkidOpen = 2,     // `Open` holds the quad being laid
};
struct TyreSkidRecord {
  int16_t State = kSkidNone;
  SkidMarkSegment Open = {};
  float Begin = 0;  // ReplayRecordClock when the open quad began
};
