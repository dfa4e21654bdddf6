#pragma once

#include <cstdint>

#include "frame/math3d.h"

// Key-path objects: scenario objects that travel without end along looped
// paths of keys (the scenario's ".sni" file). The keys follow the objects in
// the same allocation.

// A key: position, speed (km/h) and spin rate (percent of a turn per second).
struct PathKey {
  float x, y, z;
  float speed;
  float spin;
};
static_assert(sizeof(PathKey) == 20);

struct PathObject {
  uint16_t keyCount;         // keys of the loop (N >= 1)
  int16_t model;             // model slot
  uint16_t firstKey;         // first key of the loop; firstKey + keyCount <= PathKeyCount
  uint16_t orientationMode;  // 1 to 4; 0 and others: heading only
  char name[32];
  uint16_t volume;             // sound volume in percent
  uint16_t pitch;              // sound pitch in percent
  uint16_t referenceDistance;  // sound reference distance
  uint16_t reserved;
  float pathParameter;  // position on the loop in keys, [0, N)
  float spinAngle;      // radians
  int32_t sample;       // sound sample slot, -1 none
  int32_t voice;        // mixer voice, -1 none
  Vec3 position;
  Mat3 orientation;
};

extern PathObject* PathObjects;
extern int32_t PathObjectCount;
extern PathKey* PathKeys;  // in the block of PathObjects
extern int32_t PathKeyCount;

// Frees the objects and their keys (counts 0).
void FreePathObjects();

// Queues every object's model for the current view at its place on its
// path. The objects do not move yet: until they do, none is queued (they
// would all stand at the origin).
void QueuePathObjects();
