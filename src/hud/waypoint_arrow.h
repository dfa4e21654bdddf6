#pragma once

#include <cstddef>
#include <cstdint>

#include "state/hud_list.h"

// The arrow that shows a single view's player where to go next: a small 3D
// arrow ("stdstuff\Pfeil1.mox") floating in front of the camera near the
// top of the picture, turned towards the target, with the distance in
// metres written below it. The target is the map point the career
// selected, else the objective's waypoint or target, else in waypoint and
// checkpoint races the next waypoint of the route. When the target jumps
// the old arrow fades out coming nearer while a new one fades in from
// further away; without a target the arrow fades out.
class HUDElement_Waypoint : public HUDElement {
 public:
  HUDElement_Waypoint();
  void Start() override;
  void Update(float seconds) override;
  void PreDraw() override;
  void Draw() override;

  float LeavingRotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};  // fixed on the fade's first frame
  float Target[3] = {0, 0, 0};
  float PreviousTarget[3] = {0, 0, 0};  // where the leaving arrow points
  uint8_t Shown = 0;
  uint8_t Switching = 0;
  float ShowBlend = 0;
  float SwitchBlend = 0;
  float Distance = 0;  // metres from the watched car to the target
};

// The arrow's target as the search finds it (world units); false without
// one.
bool FindWaypointTarget(float* target);

// "%i m" of the distance rounded to whole metres (halves up); "0 m" for a
// distance that is not a number.
void WaypointDistanceText(float metres, char* out, size_t size);

// The arrow's orientation (columns right, up, forward) for target `target`
// seen from a car at `carPos` heading `carForward`, with the camera's up and
// viewing axes, the arrow's height `v` and distance ahead `ahead`.
void WaypointArrowRotation(const float* target, const float* carPos, const float* carForward,
                           const float* camUp, const float* camForward, float v, float ahead, float* out);
