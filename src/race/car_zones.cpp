// The zones of the race rules: a car inside a box sized from a model, the
// landing zone of the jump race and the relay's hand-over.
#include "race/car_zones.h"

#include <algorithm>
#include <cmath>

#include "ai/race_line.h"
#include "race/race_markers.h"
#include "render/models/mox_model.h"
#include "state/car_record.h"
#include "state/engine_frame.h"
#include "state/race_info.h"
#include "state/race_rules.h"
#include "state/views.h"

namespace {

// A zero divisor yields 0, so a model with a zero bound gives a scale of 0 and a box without
// extent instead of an infinite one.
float SafeRatio(float a, float b) {
  return b != 0.0f ? a / b : 0.0f;
}

}  // namespace

bool IsCarInBox(const AutoStruct* car, const float* centre, const float* rotation, float sx, float sy,
                float sz, int32_t model) {
  (void)sy;
  const MoxModel* m = ModelAt(model);
  if (!m) return false;
  // The bounds are scaled as they stand, so the scales must not be negative: a negative one would
  // swap minimum and maximum and no corner would fit.
  const float minX = m->BoxMin[0] * sx, maxX = m->BoxMax[0] * sx;
  const float minZ = m->BoxMin[2] * sz, maxZ = m->BoxMax[2] * sz;
  const CarHandling& h = car->Handling;
  // Each pair is local x and z; x is mirrored for the two sides, and the local height is taken as
  // 0.
  const float corners[4][2] = {{-h.WheelMountV[0], h.WheelMountV[2]},
                               {h.WheelMountV[0], h.WheelMountV[2]},
                               {-h.WheelMountH[0], h.WheelMountH[2]},
                               {h.WheelMountH[0], h.WheelMountH[2]}};
  const float* R = car->Rot;
  for (const auto& c : corners) {
    float d[3];
    // Rotates the corner into the world with the car's first and third columns, adds the car's
    // position and makes the result relative to the box centre.
    for (int r = 0; r < 3; ++r) d[r] = R[r * 3] * c[0] + R[r * 3 + 2] * c[1] + car->Pos[r] - centre[r];
    // Along the box's first and third columns.
    const float x = d[0] * rotation[0] + d[1] * rotation[3] + d[2] * rotation[6];
    // Multiplying by the columns undoes the box's rotation, which holds as long as they are
    // perpendicular unit vectors.
    const float z = d[0] * rotation[2] + d[1] * rotation[5] + d[2] * rotation[8];
    if (x < minX || x > maxX || z < minZ || z > maxZ) return false;
  }
  return true;
}

bool CarInJumpZone(const AutoStruct* car) {
  const MoxModel* m = ModelAt(ZoneMarkerModel());
  if (!m || !RaceLineLoaded()) return false;
  const RaceLinePoint& p = RaceLine[std::clamp(RaceInfo.JumpZonePos, 0, RaceLineCount - 1)];
  float centre[3];
  for (int r = 0; r < 3; ++r) centre[r] = p.Pos[r] + p.KiOffset * p.Axes[r * 3];
  const float* box = car->Handling.LocalBox;  // min x, y, z, max x, y, z
  const float f = RaceInfo.JumpZoneScale;
  // The model's bound cancels out in IsCarInBox: with box[3] = 0.9, BoxMax[0] = 1.5 and f = 1.2,
  // sx is 0.72 and the half width 1.5 * 0.72 = 1.08, which is 0.9 * 1.2.
  const float sx = SafeRatio(box[3], m->BoxMax[0]) * f;
  const float sy = SafeRatio(box[4], m->BoxMax[1]) * f * 0.5f;
  // Half the full length is used because the car's origin need not lie midway: z from -1.8 to 2.2
  // gives 2.0.
  const float sz = SafeRatio((box[5] - box[2]) * 0.5f, m->BoxMax[2]) * f;
  return IsCarInBox(car, centre, p.Axes, sx, sy, sz, ZoneMarkerModel());
}

bool JumpZoneReached(const AutoStruct* car) {
  if (!RaceLineLoaded()) return false;
  const float zone = RaceLine[std::clamp(RaceInfo.JumpZonePos, 0, RaceLineCount - 1)].Dist;
  // On a closed course the zone counts from the line on, in the first lap.
  if (RaceLineClosed && car->Race.Lap < 1) return false;
  return car->Track.Dist >= zone;
}

bool IsRelayHandoverDue(AutoStruct* player) {
  const int32_t model = ZoneMarkerModel();
  const MoxModel* m = ModelAt(model);
  if (!m) return false;
  const float* p = player->Handling.LocalBox;
  const float size = RaceInfo.ContactSize;
  const float sx = SafeRatio(p[3], m->BoxMax[0]) * size;
  // Half the player's length, as in CarInJumpZone; the zone is sized by the player's car, not by
  // the car it stands beside.
  const float sz = SafeRatio(p[5] - p[2], m->BoxMax[2]) * 0.5f * size;
  for (int32_t i = 0; i < CarCount; ++i) {
    const AutoStruct& c = CarArray[i];
    if (&c == player || !c.Present || !c.Racing || c.Wrecked || (c.Flags & CF_Out)) continue;
    // Two zones beside the car, on its side axis.
    const float d = m->BoxMax[0] * sx + c.Handling.LocalBox[3] + 3.0f;
    // The first zone that holds the player ends the search, so overlapping zones add the frame
    // time only once.
    for (float side : {d, -d}) {
      float centre[3];
      for (int r = 0; r < 3; ++r) centre[r] = c.Pos[r] + c.Rot[r * 3] * side;
      if (!IsCarInBox(player, centre, c.Rot, sx, 0.0f, sz, model)) continue;
      // The timer belongs to the player and not to a zone, so changing straight from one zone to
      // another keeps the time gathered.
      player->Rules.RelayZoneTimer += FrameTime;
      if (player->Rules.RelayZoneTimer >= RaceInfo.StopTime) return true;
      const float t = player->Race.DrivingTime;
      // A triangle wave with a period of one second: t = 3.0 gives 255, 3.25 gives 127 and 3.5
      // gives 0.
      const uint32_t alpha = uint32_t(std::fabs(t - std::floor(t) - 0.5f) * 2.0f * 255.0f);
      SetZoneMarkerColour(alpha << 24 | 0x00FFFFFFu);
      return false;
    }
  }
  // Reached only when no zone holds the player, so the stop time has to be served in one unbroken
  // stay.
  player->Rules.RelayZoneTimer = 0.0f;
  SetZoneMarkerColour(0);
  return false;
}

void HandOverRelayCar() {
  if (CarCount <= 0) return;
  const int32_t p = std::clamp(PlayerCarIndex, 0, CarCount - 1);
  AutoStruct& from = CarArray[p];
  HandoverDamage = from.Race.Damage;
  from.Flags |= CF_Computer;
  // Wraps after the last car: with four cars, car 3 hands over to car 0.
  const int32_t n = (p + 1) % CarCount;
  AutoStruct& to = CarArray[n];
  // Read before the entry is cleared below, since the new car takes over the same player number.
  const int32_t player = RaceInfo.ControlPlayer[p];
  RaceInfo.ControlPlayer[n] = player;
  RaceInfo.ControlPlayer[p] = -1;
  // The player's and the viewed car's index change together, so rules, controls and view agree on
  // the car.
  RaceInfo.PlayerCar = PlayerCarIndex = ViewedCarIndex = n;
  Views[0].WatchedCar = n;
  to.Flags &= ~uint32_t(CF_Computer);
  to.Rules.GateArrival = 0;
  // The camera jumps to the new car.
  Views[0].CameraCut = 1;
  // The player number can be negative for a car without a player, so it is checked before it is
  // used as an index.
  if (player >= 0 && player < kPlayerSlots) PrevCameraMode[player] = -1;
  HandoverDone = 1;
}
