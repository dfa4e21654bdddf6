#pragma once

#include "state/hud_list.h"

// The small gauges of a split-screen player's view: the speed readout, the
// speed-limit readout and the nitro gauge.
class HUDElement_MiniTacho : public HUDElement {};

class HUDElement_MiniSpeedMarker : public HUDElement {
 public:
  float LimitValue = 0;  // the limit in display units
};

class HUDElement_Nitro : public HUDElement {
 public:
  float Level = 0, Flash = 0, Shake = 0, JitterX = 0, JitterY = 0;
};
