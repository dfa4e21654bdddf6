#pragma once

#include "state/hud_list.h"

class HUDElement_Combi;

// The speed-limit display of the combined gauge: while a limit applies to
// the watched car (a mission script's marker, the race line's limit or the
// road's) the gauge flows into it — a speedometer at a rectangle of its own
// with a marker standing on the scale at the limit. A limit outside the
// marker's range turns the marker toward its side by up to a quarter turn
// and makes it pulse. It fades in and out with the gauge's two sounds. Made
// only by its gauge, right after it in the list; it deletes itself when the
// gauge is no longer right before it.
class HUDElement_SpeedMarker : public HUDElement {
 public:
  ~HUDElement_SpeedMarker() override;
  void Start() override;
  void Update(float seconds) override;
  void Draw() override;

  // 1 fully shown, 0 hidden; below 0 hidden and held back before it may show again.
  float Blend = 0;
  float LimitValue = 0;  // where the marker stands, display units
  float PulsePhase = 0;  // 0..1
  float TurnAngle = 0;   // radians
  HUDElement_Combi* Gauge = nullptr;
};

// The blend a display is held back at after it faded out for want of a
// limit: -SplineBaseFadeInOffset / MarkerFadeOutTime, or 0 (no hold-back)
// when the layout gives no fade-out time.
float SpeedMarkerHoldBack();
