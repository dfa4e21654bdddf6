#pragma once

#include <cstdint>

#include "state/hud_list.h"

// The objective's distance bar: a vertical gauge on the left of the single
// view while the player has to stay near a car, keep within a distance band
// or get away from it. Two markers (the player's car and the target) move
// along a bar that stands for the distance range, with the range's limits,
// the distance and either car's damage written beside them; the markers
// turn colour near a limit and pulse outside the band. Its layout comes
// from "stdstuff\distinfo.lua", drawn from "distinfo.tga". Objectives make
// it (ShowDistanceBar); the factory does not.

// A marker's layout in a bar layout.
struct DistCarLayout {
  float CarCoords[4] = {0, 0, 0, 0};
  float CarPosMin[4] = {0, 0, 0, 0};  // at the low end of the range
  float CarPosMax[4] = {0, 0, 0, 0};  // at the high end
  uint8_t DamOut = 0;
  int32_t DamRelTo = 0;  // bit 0 right edge, bit 1 bottom edge
  float DamOffset[2] = {0, 0};
  int32_t DamAlign = 0;
  float DamSize = 0;
  uint32_t DamColor = 0;
  // The damage against a limit.
  int32_t MaxRelTo = 0;
  float MaxOffset[2] = {0, 0};
  int32_t MaxAlign = 0;
  float MaxSize = 0;
  uint32_t MaxColor = 0;
  float LimitDamOffset[2] = {0, 0};
  float LimitDamSize = 0;
  uint32_t DamColor1 = 0, DamColor2 = 0;
  uint8_t DistOut = 0;
  int32_t DistRelTo = 0;
  float DistOffset[2] = {0, 0};
  int32_t DistAlign = 0;
  float DistSize = 0;
  uint32_t DistColor = 0;
  uint32_t CarColor[3] = {0, 0, 0};
  float Threshold = 0;  // metres before a limit
  float Interval = 0;   // seconds of the pulse
};

struct DistBarLayout {
  float BarCoords[4] = {0, 0, 0, 0};
  float BarPosition[4] = {0, 0, 0, 0};
  float MinTextPosition[2] = {0, 0};
  int32_t MinTextAlign = 0;
  float MinTextSize = 0;
  uint32_t MinTextColor = 0;
  float MaxTextPosition[2] = {0, 0};
  int32_t MaxTextAlign = 0;
  float MaxTextSize = 0;
  uint32_t MaxTextColor = 0;
  DistCarLayout Cars[2];  // the player's car, the target
};

enum : int { kFreeBar, kMinBar, kMaxBar, kMinMaxBar, kEscapeBar, kApproachBar, kDistBarLayouts };

struct DistInfoLayoutRecord {
  float ReferenceRect[4] = {0, 0, 128, 512};
  float ElementWidth = 90, ElementHeight = 360;
  float BgCoords[4] = {0, 0, 0.5f, 1};
  float BgPosition[4] = {0, 0, 128, 512};
  DistBarLayout Bars[kDistBarLayouts];
};
extern DistInfoLayoutRecord DistInfoLayout;

// Modes: keep within the band, or get away (or keep away).
enum : uint8_t { kDistKeepBand = 0, kDistEscape = 1 };

class HUDElement_Dist2 : public HUDElement {
 public:
  HUDElement_Dist2();
  void Start() override;
  void Update(float seconds) override;
  void Draw() override;

  int32_t DamagePercent[2] = {0, 0};
  int32_t DamageLimit[2] = {0, 0};
  float PulseTimer[2] = {0, 0};
  int32_t CarIndex[2] = {0, 1};
  float Minimum = 30, Maximum = 250;  // metres, 0 none
  float Smoothed = 0, Whole = 0, Distance = 0;
  uint8_t Mode = kDistKeepBand;

  // The distance between the two cars in metres (0 when either is not a car
  // of the race).
  float CurrentDistance() const;
};

// The bar layout for the limits and mode, and the distance range it stands
// for (low, high).
int DistBarLayoutFor(float minimum, float maximum, uint8_t mode);
void DistBarRange(float minimum, float maximum, uint8_t mode, float* low, float* high);
// Where along the range (0..1) a distance lies; the range's end when it has
// no length.
float DistBarFraction(float distance, float low, float high);
// A marker's colour index (0 or 1) and blend toward the next colour.
void DistMarkerBlend(const DistCarLayout& car, float distance, float minimum, float maximum, uint8_t mode,
                     float timer, int32_t* index, float* blend);

// What an objective does to show the bar: closes the bar view 0 shows and
// puts a new one for the player's car and `targetCar` at the head of view
// 0's list, on the left of the safe area, centred vertically. The new bar,
// or null when the list refused it.
HUDElement_Dist2* ShowDistanceBar(int32_t targetCar, float minimum, float maximum, uint8_t mode);
