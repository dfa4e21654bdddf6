#pragma once

#include <cstdint>

#include "frame/math3d.h"

// Dynamic prop placements: scenery objects that scripts add at run time from
// "Dyn" files. They live in one growable array; each terrain cell (Quad)
// holds the head, tail and count of the list of its placements, linked
// through `next`; unused records form a free list. The world's added-object
// files fill them (world/dyn_objects.h) and free them.
struct DynProp {
  int16_t objectType;  // ObjectType index
  int16_t value2;      // -1
  Vec3 position;       // world units
  Quat orientation;
  float scale;
  int16_t shadow;
  int16_t inUse;        // 1 while a prop stands in for it
  int32_t next;         // next placement of the cell list or of the free list; -1 ends it
  int32_t group;        // object group of a trigger's script table, -1 none
  Vec3 boxMin, boxMax;  // world box in body units
};

extern DynProp* DynProps;
extern int32_t DynPropCount;
extern int32_t DynPropCapacity;
extern int32_t DynPropFreeHead;
