#pragma once

#include "state/hud_list.h"

// The combined speed and rev gauge of a single-view race and its speed-limit
// display, with the layout of "stdstuff\tachos\combi.lua".

// The values of combi.lua the set-up reads: the layout space and the gauge's
// size on screen (HUD units). When the script gives only one of the two
// sizes, the other keeps the layout space's proportions.
struct CombiLayoutRecord {
  float ReferenceRect[4] = {8, 29, 760, 159};
  float ElementWidth = 500;
  float ElementHeight = 86.43617f;
  // The speed-limit display's two sounds (group Sounds): the WAV files and
  // when they start within the fade-in and the fade-out.
  char SoundBlendIn[256] = {};
  char SoundBlendOut[256] = {};
  float SoundBlendInStart = 0, SoundBlendOutStart = 0;
};
extern CombiLayoutRecord CombiLayout;

class HUDSound;
// The gauge's sounds, made from the names of combi.lua at start-up.
extern HUDSound* CombiBlendInSound;
extern HUDSound* CombiBlendOutSound;

class HUDElement_SpeedMarker;

// The gauge; its Start inserts its speed-limit display directly after it.
class HUDElement_Combi : public HUDElement {
 public:
  void Start() override;
  HUDElement_SpeedMarker* MarkerDisplay = nullptr;  // null when its insertion was refused
};

// The speed-limit display, made by its gauge only.
class HUDElement_SpeedMarker : public HUDElement {
 public:
  HUDElement_Combi* Gauge = nullptr;
};
