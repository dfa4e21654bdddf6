#pragma once

#include <cstdint>

// The HUD of one view: its element list and the view's 2D metrics, filled
// by the view set-up of race control. The 2D projections of the renderer
// read the metrics of the current view's list.

class HUDElement;

struct HUDList {
  HUDElement* Head = nullptr;  // first element (drawn last, on top)
  HUDElement* Tail = nullptr;  // last element (drawn first)
  int32_t UpdateCounter = 0;
  float ViewportWidth = 0, ViewportHeight = 0;  // the view's viewport in pixels
  float UnitsWidth = 0, UnitsHeight = 0;        // the viewport in HUD units
  float PixelsPerUnitX = 0, PixelsPerUnitY = 0;
  float Alpha = 0;
  uint8_t Visible = 0;
  uint8_t CountdownHold = 0;
  float SafeRectPixels[4] = {0, 0, 0, 0};  // relative to the viewport's top-left corner
  float SafeRectUnits[4] = {0, 0, 0, 0};
};
