#pragma once

#include <cstdint>

// Placed objects of the road-side kind (3): small clusters of camera-facing
// sprites (bushes, grass tufts, posts) whose geometry the scenario loader
// merged into one shared buffer pair, one ObjPosBB per placement. A car
// that drives into one makes it fade out within a quarter of a second; it
// stays hidden while any car stands in it and comes back once none does.
// The last-touch time of each placement keeps this between frames (and the
// replay reads the stored times back).

// Draws placement `index` from the object list; `previous` is the result of
// the item drawn just before (1: a sprite too, so the shared device state
// is still set). True when the sprite was drawn; false in the shadow view,
// for a placement without sprites and while it is faded out.
bool DrawPlacedObject(int32_t index, int previous);

// The car-inside test alone (the first part of DrawPlacedObject): updates
// the placement's last-touch time from the cars (when the current view
// watches a car and no replay plays) and returns the sprite's alpha, 0 or
// less when it is hidden.
float PlacedSpriteAlpha(int32_t index);
