#pragma once

#include <cstdint>

#include "frame/math3d.h"

// The race track's objects: scenery placed along the track (".tob"), binned
// by terrain cell (each Quad names its first track object and count). The
// track loader fills them; the scenario drawing, the collision code and the
// props read them.
struct TrackObject {
  int16_t objectType;  // ObjectType index, -1 none
  Vec3 position;       // world units
  Quat orientation;
  Mat3 rotation;          // row-major; columns right, up, forward
  int32_t raceLinePoint;  // race-line point of a direction-arrow sign; -1: always visible
  int16_t shadow;         // the file's word
  int16_t leafVariant;    // the file's parameter word
  int16_t hidden;
  int16_t inUse;  // 1 while a prop stands in for it
  float scale;
  Vec3 boxMin, boxMax;  // world box in body units
  int16_t linkWord;     // -1 at load
  uint32_t objectWord;  // the file's word
};

extern TrackObject* TrackObjects;
extern int32_t TrackObjectCount;
