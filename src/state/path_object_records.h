#pragma once

#include <cstdint>

#include "frame/math3d.h"

// The records of the scenario's key-path objects (the ".sni" file): objects
// that travel without end along looped paths of keys. The keys follow the
// objects in the same allocation. The world loads, moves and draws them; the
// race sound loads their samples.

// A key: position, speed (km/h) and spin rate (percent of a turn per second).
struct PathKey {
  float x, y, z;
  float speed;
  float spin;
};
static_assert(sizeof(PathKey) == 20);

// Orientation modes.
enum : uint16_t {
  kPathHeading = 0,       // heading only (also every mode above 4)
  kPathHeadingPitch = 1,  // heading and pitch
  kPathBankedStrong = 2,  // heading and pitch, leaning into curves
  kPathSpinning = 3,      // turning about the vertical by the spin angle
  kPathBankedWeak = 4,    // as 2, leaning less
};

struct PathObject {
  uint16_t keyCount;           // keys of the loop (N >= 1)
  int16_t model;               // model slot
  uint16_t firstKey;           // first key of the loop; firstKey + keyCount <= PathKeyCount
  uint16_t orientationMode;    // see above
  char name[32];               // its sound, "Sounds\\<name>.wav"; empty: none
  uint16_t volume;             // sound volume in percent
  uint16_t pitch;              // sound pitch in percent
  uint16_t referenceDistance;  // sound reference distance
  uint16_t reserved;
  float pathParameter;  // position on the loop in keys, [0, N)
  float spinAngle;      // radians, [0, 2 pi)
  int32_t sample;       // sound sample slot, -1 none
  int32_t voice;        // mixer voice, -1 none
  Vec3 position;
  Mat3 orientation;  // column-vector rotation: columns right, up, forward
};

extern PathObject* PathObjects;
extern int32_t PathObjectCount;
extern PathKey* PathKeys;  // in the block of PathObjects
extern int32_t PathKeyCount;
