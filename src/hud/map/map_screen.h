#pragma once

#include <cstdint>

#include "state/hud_list.h"

// The two panels of the map screen over the paused race.

// The information panel (kind 'info').
class HUDElement_MapInfos : public HUDElement {
 public:
  HUDElement_MapInfos();
  uint8_t PanelOn[2] = {1, 1};
  float PanelFade[2] = {1, 1};
  uint8_t KeyPressed = 0;
  uint8_t CareerComplete = 0;
};

// The legend of the map buttons (kind 'lgnd').
class HUDElement_MapButtons : public HUDElement {
 public:
  HUDElement_MapButtons();
  uint8_t LegendOn = 0;
  float Fade = 0;
  uint8_t KeyPressed = 0;
};
