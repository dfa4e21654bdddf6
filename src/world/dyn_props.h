#pragma once

#include <cstdint>

#include "frame/math3d.h"

// Dynamic prop placements: extra scenery objects that scripts add from
// "Dyn\<name>.dyn" files. They live in one growable array whose free
// records form a free list; each terrain cell (Quad) lists the placements
// that stand in it (head, tail, count).
struct DynProp {
  int16_t objectType;  // ObjectType index
  int16_t value2;      // -1
  Vec3 position;
  Quat orientation;
  float scale;
  int16_t shadow;       // 1 in the static shadow
  int16_t inUse;        // set while a loose prop stands in for it
  int32_t next;         // next in the cell list or the free list, -1 ends it
  int32_t value;        // -1
  Vec3 boxMin, boxMax;  // world box, body units
};

extern DynProp* DynProps;
extern int32_t DynPropCount;
extern int32_t DynPropCapacity;
extern int32_t DynPropFreeHead;

// Removes every placement: the array is freed (count and capacity 0), the
// free list is empty and every cell list is empty.
void FreeDynamicProps();
