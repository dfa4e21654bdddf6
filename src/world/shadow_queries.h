#pragma once

#include <cstdint>

// Point queries of the loaded scenario's light: whether a point lies in the
// static scenery's shadow (the precomputed shadow map "Extra\ShdwMap.smp")
// and which lamp of the scenario's light objects lights it. The cars,
// traffic, trains and helicopters ask once per frame for their lighting.
// Both only read the scenario records.

// True when the world point lies deeper than the shadow map's surface (by
// more than one texel's worth of depth); false without a shadow map.
bool IsPointInShadow(float x, float y, float z);

// What a lamp does to a point: the direction from the point to the lamp,
// weighted by the lamp's distance (at most length 1), and its colour.
struct LampInfluence {
  float direction[3];
  uint32_t colour;  // 0xAARRGGBB
};
static_assert(sizeof(LampInfluence) == 16);

// The nearest lamp (light object of kind 10) in the terrain cells within
// 800 units of the point. The direction is cleared at entry; the colour is
// left alone when no lamp is in reach (false). A lamp below the point counts
// as farther; one more than 10 units below does not count.
bool GetNearestLampInfluence(LampInfluence* result, float x, float y, float z);
