#pragma once

#include <cstdint>

#include "frame/math3d.h"

// The race track's objects: scenery placed along the track (".tob"), sorted
// by terrain cell (each Quad names its first track object and count). The
// track loader fills them; the scenario drawing, the collision code and the
// props read them.
struct TrackObject {
  int16_t Type;       // ObjectType index, -1 none
  int16_t ParamWord;  // the file's word
  int16_t LinkWord;   // -1 at load
  Vec3 Pos;           // world units
  Mat3 Axes;          // row-major; columns right, up, forward
  Quat Orient;
  int32_t LinePoint;    // race-line point of a direction-arrow sign, -1 otherwise
  uint16_t InShadow;    // the file's word, or the shadow test of the tested kinds
  uint16_t Touched;     // set while a loose prop stands in for it
  uint32_t ObjectWord;  // the file's word
  float Scale;          // below 0.0001 read as 1
  Vec3 BoundsMin;       // the world box in body units, from the scenario code
  Vec3 BoundsMax;
};

extern TrackObject* TrackObjects;
extern int32_t TrackObjectCount;
