#pragma once

#include "state/hud_list.h"

// The minimap of a race view, with the layout of "stdstuff\map.lua".

// The values of map.lua the set-up reads: the layout space, the minimap's
// size on screen (HUD units; one size alone keeps the layout space's
// proportions) and the zoom at low and high speed (world units; the script
// gives body units).
struct MapLayoutRecord {
  float ReferenceRect[4] = {75, 0, 512, 360};
  float ElementWidth = 270;
  float ElementHeight = 222.42563f;
  float MinZoom = 1250;
  float MaxZoom = 5000;
};
extern MapLayoutRecord MapLayout;

class HUDElement_Map2 : public HUDElement {
 public:
  float ZoomSlow = 0, ZoomFast = 0;  // world units
};
