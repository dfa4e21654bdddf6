#pragma once

#include <cstdint>

#include "hud/gauges/combi_layout.h"
#include "hud/gauges/dial.h"
#include "hud/gauges/speed_marker.h"
#include "state/hud_list.h"

// The combined speed and rev gauge of a single-view race: a speedometer
// whose needle moves over a short arc and whose scale then scrolls under
// it, a rev counter whose scale follows the engine speed so that its needle
// stays near the middle of its arc, a nitro gauge and the gear, all drawn
// from the gauge texture with the layout of combi.lua. It shows the car its
// view watches, creates its speed-limit display right after itself in its
// list and flows into that display while a limit is shown.

class HUDSound;
// The speed-limit display's fade-in and fade-out sounds, made from the
// names of combi.lua at start-up and kept until shutdown.
extern HUDSound* CombiBlendInSound;
extern HUDSound* CombiBlendOutSound;

class HUDElement_Combi : public HUDElement {
 public:
  ~HUDElement_Combi() override;
  void Start() override;
  void Update(float seconds) override;
  void Draw() override;

  float ShownSpeed = 0;      // needle value, display units
  float ShownRevs = 0;       // rpm
  float ShownNitro = 0;      // 0 empty .. 1 full
  float RevScaleOffset = 0;  // engine speed at angle 0 of the rev counter
  float YellowLine = 0;      // engine speed where the scale turns yellow
  float RedLine = 0;         // and red
  float GearBlendTimer = 0;  // counts down from BlendTime after a gear change
  float ShiftHintTimer = 0;  // 0 .. BlendTimeHint: strength of the up-shift hint
  int32_t ShownGear = 0;     // -1 reverse, 0 neutral, 1.. forward
  // The speed-limit display made by Start; null when the list refused it
  // or once it has gone.
  HUDElement_SpeedMarker* MarkerDisplay = nullptr;
};

// The yellow or red line of a rev counter for an engine of `maxRevs`: the
// share of it taken to the nearest multiple of `roundTo` (halves up), less
// `offset`.
float RevLine(float maxRevs, float relative, float roundTo, float offset);

// The speedometer's scroll: the speed that lies at angle 0 while the needle
// shows `speed` (the needle turns up to MaxAngle, then the scale moves
// under it, with a soft change of BlendSize on either side).
float SpeedometerOffset(float speed);

// How a speedometer is drawn: its draw angles, the needle's and the scale's
// colours, the A256 of its numbers, its mask and the bottom edge below which
// no number starts.
struct SpeedometerLook {
  float minAngleDraw, maxAngleDraw;
  uint32_t needleColour, scaleColour;
  uint32_t textAlpha256;
  const float* maskPosition;
  const float* maskCoords;
  float bottom;
};
// The speedometer of the Speed table at `speed` on the mapped gauge.
void DrawSpeedometer(const LayoutMapping& map, gfx::Texture* texture, float speed,
                     const SpeedometerLook& look);

// The gauge texture ("stdstuff\tachos\combi.tga"), null when it did not load.
gfx::Texture* CombiTexture();
