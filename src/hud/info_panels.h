#pragma once

#include "state/hud_list.h"

// The top and bottom info panels of a race view.

// The top info panel (kind 1): laps, positions and times. `Scale` sizes it
// in split screen.
class HUDElement_Info1 : public HUDElement {
 public:
  explicit HUDElement_Info1(float scale);
  float Scale;
};

// The bottom info panel of a mission (kind 3): the objective's values.
class HUDElement_Info2 : public HUDElement {
 public:
  HUDElement_Info2();
};

// The values of info_btm.lua read so far: the timer tick sound (group
// Sounds) and the seconds left below which it ticks.
struct InfoBtmLayoutRecord {
  char SoundTimer[256] = {};
  float TimerSoundNumSeconds = 5;
};
extern InfoBtmLayoutRecord InfoBtmLayout;

class HUDSound;
extern HUDSound* InfoBtmTimerSound;
