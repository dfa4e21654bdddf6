#pragma once

#include <cstdint>

#include "frame/math3d.h"

// The race track's objects: scenery placed along the track, binned by terrain
// cell (each Quad names its first track object and count). The track loader
// fills them; the scenario drawing, the collision code and the props read
// them. Until the track loader exists there are none.
struct TrackObject {
  int16_t objectType;  // ObjectType index
  Vec3 position;       // world units
  Quat orientation;
  Mat3 rotation;          // the same as a matrix
  int32_t raceLinePoint;  // -1: always visible
  int16_t shadow;
  int16_t leafVariant;
  int16_t hidden;
  int16_t inUse;  // 1 while a prop stands in for it
  float scale;
  Vec3 boxMin, boxMax;  // world box in body units
};

extern TrackObject* TrackObjects;
extern int32_t TrackObjectCount;
