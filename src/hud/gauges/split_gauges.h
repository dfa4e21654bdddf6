#pragma once

#include "state/hud_list.h"

// The small gauges of a split-screen player's view, written in text and
// simple quads: the speed and gear readout in the bottom-right corner, the
// speed-limit readout in the bottom-left corner (shown only while a limit
// is known) and, when the race has nitro, a nitro bar above the speed. Each
// shows the car its view watches.

// Speed, unit and gear in a box that reaches into the view's corner; the
// speed is measured as at least three digits wide, so the box keeps its
// size while the speed changes.
class HUDElement_MiniTacho : public HUDElement {
 public:
  void Update(float seconds) override;
  void Draw() override;
};

// A speed-limit sign, the limit and its unit in a box from the view's left
// edge; fades in over a second while a limit is known and out when it is
// lost, keeping the last value.
class HUDElement_MiniSpeedMarker : public HUDElement {
 public:
  void Start() override;
  void Update(float seconds) override;
  void Draw() override;
  float LimitValue = 0;  // the limit in display units
};

// The nitro bar from "nitro.tga" (left half empty, right half full): it
// follows the car's nitro at one full bar per second at most, brightens and
// shakes while the nitro burns, brightens while it refills.
class HUDElement_Nitro : public HUDElement {
 public:
  void Start() override;
  void Update(float seconds) override;
  void Draw() override;
  float Level = 0;                 // shown fill 0..1
  float Flash = 0;                 // brightness boost 0..1
  float Shake = 0;                 // 0..1
  float JitterX = 0, JitterY = 0;  // HUD units
};
