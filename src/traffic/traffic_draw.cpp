/*
 * Turns traffic cars in use near the current view's camera into queued model instances, one-frame
 * glow sprites and ground shadow quads. For each such car a detail level is picked from the camera
 * distance, the body and, except at the lowest level, the wheels are queued, and then the flares
 * follow. Shadows are a separate pass over the same array that needs all four wheels on the
 * ground. UpdateTrafficShading eases each car's Shade, which the queued body and wheels carry with
 * them. Lamp flags, blink phase and siren time are read here and not written.
 */
#include "traffic/traffic_draw.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "cars/car_draw.h"
#include "cars/trailers.h"
#include "render/models/instance_queue.h"
#include "render/models/mox_model.h"
#include "render/textures.h"
#include "state/engine_frame.h"
#include "state/race_info.h"
#include "state/race_state.h"
#include "state/traffic_car.h"
#include "state/views.h"
#include "traffic/traffic_car.h"
#include "traffic/traffic_frame.h"
#include "traffic/traffic_load.h"
#include "world/effects/glow_sprites.h"
#include "world/shadow_queries.h"

namespace {

constexpr uint32_t kMarkerHeadlight = 2, kMarkerRearLight = 3, kMarkerBlinkerLeft = 5,
                   kMarkerBlinkerRight = 6, kMarkerSirenFlash = 8, kMarkerSirenBeacon = 9;
constexpr float kPi = 3.14159265f;

float DistanceSqToCamera(const ViewRecord& view, const Vec3& p) {
  const Vec3 d{p.x - view.CamPos[0], p.y - view.CamPos[1], p.z - view.CamPos[2]};
  return LengthSq(d);
}

// Compares squares, so no root is needed; a car exactly on the radius still counts as inside.
bool WithinViewRadius(const ViewRecord& view, const TrafficCar& car) {
  return DistanceSqToCamera(view, car.Pos) <= TrafficViewRadius * TrafficViewRadius;
}

// The count is clamped to the slots, so a bad PartCount cannot read past PartStates. One loosened
// part is enough for TrafficDetailLevel to keep a car short of exploding at full detail.
bool AnyPartLoose(const PartStateBlock& parts) {
  for (int32_t i = 0; i < std::clamp(parts.PartCount, 0, kPartStateSlots); ++i)
    if (parts.PartStates[i].Loosening > 0.0f) return true;
  return false;
}

// Outside a replay the pose comes straight from the physics wheel; in a replay it is rebuilt from
// the car's recorded angles and travel. Wheels 0 and 1 use the front model, later ones the rear.
// For odd wheels two matrix columns change sign, which amounts to a half turn and so keeps the
// triangle winding.
void QueueWheels(const TrafficCar& car, const TrafficType& type, const TunnelLight* lamp) {
  for (int32_t w = 0; w < std::clamp(car.wheelCount, 0, kTrafficWheelSlots); ++w) {
    const PhysWheel& wheel = car.Wheels[w];
    if (wheel.lost) continue;
    const int32_t model = w < 2 ? type.FrontWheelModel : type.RearWheelModel;
    Vec3 at;
    float rot[9];
    if (!ReplayMode) {
      // Body units are a tenth of world units, and the physics matrix is the transpose of the one
      // drawn, as in ReadTrafficCarState.
      at = wheel.worldCentre * 10.0f;
      TransposeMatrix3(wheel.worldRotation.m, rot);
    } else {
      // From the recorded state: mount, travel, spin, steering (front) or
      // axle tilt (rear).
      at = car.Pos + MulCol(car.Rot, wheel.mountPoint * 10.0f + wheel.suspensionAxis * car.WheelTravel[w]);
      float tilt = 0.0f;
      if (w >= 2 && w < 4) {
        const float travel = (type.SuspensionUpper - type.SuspensionLower) * 0.1f + car.WheelTravel[w];
        // The tilt is the travel over the whole rear track: travel 1 with a half track of 7.5
        // gives atan(1/15), about 0.067 radians. A track near 0 keeps tilt 0 instead of dividing
        // by it.
        if (std::fabs(type.RearHalfTrack) > 1e-6f) tilt = std::atan(travel / (2.0f * type.RearHalfTrack));
      }
      const Vec3 turnBy = w < 2 ? Vec3{0.0f, car.WheelSteerAngle[w], 0.0f} : Vec3{0.0f, 0.0f, tilt};
      Mat3 turn, spin, base, a, b, c;
      QuatToColumnRotation3(turn.m, QuatFromRotationVector(turnBy));
      QuatToColumnRotation3(spin.m, QuatFromRotationVector(Vec3{-car.WheelSpinAngle[w], 0.0f, 0.0f}));
      QuatToColumnRotation3(base.m, wheel.baseOrientation);
      // The chain runs car, turn, spin, base. The spin has to sit inside the turn, or a steered
      // wheel would roll about the car's axle line instead of its own.
      MulMatrix3(car.Rot.m, a.m, turn.m);
      MulMatrix3(a.m, b.m, spin.m);
      MulMatrix3(b.m, c.m, base.m);
      std::memcpy(rot, c.m, sizeof rot);
    }
    // The +x side shows the mirrored model.
    if (w & 1)
      for (int r = 0; r < 3; ++r) rot[r * 3] = -rot[r * 3], rot[r * 3 + 2] = -rot[r * 3 + 2];
    QueueModelInstance(at.x, at.y, at.z, 1.0f, car.Shade, 0.0f, model, rot, lamp, nullptr, -1, -1, false);
  }
}

void QueueCar(TrafficCar& car, const ViewRecord& view) {
  const TrafficType* type = CarTrafficType(car);
  if (!type) return;
  // 1.
  if (Haenger* t = TrafficCarTrailer(car)) t->DrawFlag = 1;
  // 2.
  const int32_t level = TrafficDetailLevel(car, DistanceSqToCamera(view, car.Pos));
  // Indexed by the detail level, so the order must match the kTrafficDetail values 0, 1 and 2.
  const int32_t models[3] = {type->BodyModel, type->MediumModel, type->LowModel};
  // 3.
  LampInfluence influence;
  TunnelLight light{};
  // Stays null when no lamp reaches the car; body and wheels share the result.
  const TunnelLight* lamp = nullptr;
  if (GetNearestLampInfluence(&influence, car.Pos.x, car.Pos.y, car.Pos.z)) {
    std::memcpy(light.Position, influence.direction, sizeof light.Position);
    light.Colour = influence.colour;
    lamp = &light;
  }
  // 4. and 5.
  const NodeControl* parts = level == kTrafficDetailFull && car.Parts.PartCount > 0
                                 ? reinterpret_cast<const NodeControl*>(car.Parts.NodeStates)
                                 : nullptr;
  // Part states go along at full detail only; the coarser models get null, which is why a car with
  // loosened parts must not drop to them.
  QueueModelInstance(car.Pos.x, car.Pos.y, car.Pos.z, 1.0f, car.Shade, 0.0f, models[level], car.Rot.m, lamp,
                     parts, -1, -1, car.HeavyHit != 0);
  // 6.
  if (level != kTrafficDetailLow) QueueWheels(car, *type, lamp);
}

// One flare of a marker or a fixed lamp: a one-frame glow sprite at a
// point of the car's frame, facing a direction of that frame.
void Flare(const Vec3& pos, const Mat3& rot, const Vec3& at, const Vec3& facing, float size,
           uint32_t colour) {
  // The point is rotated and moved, the facing only rotated, because it is a direction.
  const Vec3 p = pos + MulCol(rot, at), d = MulCol(rot, facing);
  const float position[3] = {p.x, p.y, p.z}, direction[3] = {d.x, d.y, d.z};
  // The fixed lamps pass colours with an empty top byte; 0xFF4040 becomes 0xFFFF4040 here.
  AddGlowSprite(position, direction, size, colour | 0xFF000000u, kGlowOneFrame, 3);
}

Vec3 MarkerAt(const MoxMarker& m) {
  return Vec3{m.Position[0], m.Position[1], m.Position[2]};
}
Vec3 MarkerFacing(const MoxMarker& m) {
  return Vec3{m.Matrix[8], m.Matrix[9], m.Matrix[10]};
}
bool Hidden(const MoxMarker& m) {
  return m.Enable < 0;  // bit 15 of its flag word
}
// A blinking marker is lit in its share of each period at `time`.
bool BlinkLit(const MoxMarker& m, float time, float period) {
  // Phase is a fraction of the period. With period 1, Phase 0.5 and Duty 0.5, time 0.7 gives 0.2
  // and is lit; time 0.3 gives -0.2, which floor wraps to 0.8, unlit.
  const float x = (time - m.Phase * period) / period;
  return x - std::floor(x) < m.Duty;
}

// The rear lights and blinkers of a model (the car's or its trailer's);
// whether it has rear lights and blinkers of its own.
struct MarkerKinds {
  // These record that a marker exists, even when it is switched off or hidden. Otherwise a model
  // with its lamps off would get the type's fixed lamps as well.
  bool head = false, rear = false, blinkers = false;
};
// A null model reports no kinds, so the car falls back to its fixed lamps. Phase serves as the
// flare size for headlights and rear lights, but as the timing offset for blinkers, whose size is
// in Size.
MarkerKinds ModelLights(const MoxModel* m, const Vec3& pos, const Mat3& rot, uint16_t lamps, float blink,
                        float period, bool headlights) {
  MarkerKinds has;
  for (int32_t k = 0; m && k < m->MarkerCount; ++k) {
    const MoxMarker& l = m->Markers[k];
    switch (l.Kind) {
      case kMarkerHeadlight:
        has.head = true;
        if (headlights && (lamps & 1) && !Hidden(l))
          Flare(pos, rot, MarkerAt(l), MarkerFacing(l), l.Phase, l.Colour);
        break;
      case kMarkerRearLight:
        has.rear = true;
        if ((lamps & 2) && !Hidden(l) && l.Phase != 0.0f)
          Flare(pos, rot, MarkerAt(l), MarkerFacing(l), l.Phase, l.Colour);
        break;
      case kMarkerBlinkerLeft:
      case kMarkerBlinkerRight: {
        has.blinkers = true;
        // UpdateTrafficLampFlags clears both bits in the second half of its cycle, so a blinker
        // marker shows only where its own lit share overlaps the first half.
        const uint16_t bit = l.Kind == kMarkerBlinkerLeft ? 8 : 0x10;
        if ((lamps & bit) && !Hidden(l) && BlinkLit(l, blink, period))
          Flare(pos, rot, MarkerAt(l), MarkerFacing(l), l.Size, l.Colour);
        break;
      }
      default:
        break;
    }
  }
  return has;
}

}  // namespace

int32_t TrafficDetailLevel(const TrafficCar& car, float d2) {
  const TrafficType* type = CarTrafficType(car);
  if (!type) return kTrafficDetailFull;
  int32_t level;
  // 62500 is 250 units squared, 1e6 is 1000 and 2.25e6 is 1500. At 300 units a whole car is
  // medium, while an exploded one stays full up to 1500.
  if (d2 > 62500.0f && !car.Exploded) {
    if (AnyPartLoose(car.Parts))
      level = kTrafficDetailFull;
    else
      level = d2 <= 1e6f ? kTrafficDetailMedium : kTrafficDetailLow;
  } else {
    level = d2 > 2.25e6f && type->LowModel >= 0 ? kTrafficDetailLow : kTrafficDetailFull;
  }
  // Low has to be tested before medium: a type with neither model then steps down twice and ends
  // at full.
  if (level == kTrafficDetailLow && !ModelAt(type->LowModel)) level = kTrafficDetailMedium;
  if (level == kTrafficDetailMedium && !ModelAt(type->MediumModel)) level = kTrafficDetailFull;
  return level;
}

void QueueTrafficCarModels() {
  const ViewRecord* view = CurrentView;
  if (!TrafficSpawningOn || !view || !TrafficCarArray) return;
  for (int32_t i = 0; i < std::min(TrafficCarCount, TrafficCarsBuilt); ++i) {
    TrafficCar& car = TrafficCarArray[i];
    if (!car.InUse || !WithinViewRadius(*view, car)) continue;
    QueueCar(car, *view);
    DrawTrafficCarFlares(car);
  }
}

// On false the corners are left unwritten. On true they run front -x, front +x, rear -x, rear +x,
// then the centre.
bool TrafficCarShadowQuad(const TrafficCar& car, float corners[5][3]) {
  const TrafficType* type = CarTrafficType(car);
  const MoxModel* body = type ? ModelAt(type->BodyModel) : nullptr;
  if (!car.InUse || !body || car.wheelCount < 4) return false;
  for (int w = 0; w < 4; ++w)
    if (!car.WheelOnGround[w]) return false;
  // 1. The wheels' ground points.
  Vec3 g[4];
  for (int w = 0; w < 4; ++w) {
    const bool front = w < 2;
    const float half = front ? type->FrontHalfTrack : type->RearHalfTrack;
    const Vec3 local{
        (w & 1) ? half : -half,
        car.WheelTravel[w] - car.WheelRadius + (front ? type->FrontWheelHeight : type->RearWheelHeight),
        front ? type->FrontAxle : type->RearAxle};
    // Rotated but not moved: the points stay relative to car.Pos, which is added once in the
    // centre below.
    g[w] = MulCol(car.Rot, local);
  }
  // 2. Their frame.
  Vec3 forward = (g[0] + g[1]) * 0.5f - (g[2] + g[3]) * 0.5f;
  Vec3 side = (g[1] + g[3]) * 0.5f - (g[0] + g[2]) * 0.5f;
  // Four ground points need not form a rectangle, so side and forward are crossed again to get
  // three perpendicular unit axes.
  const Vec3 up = NormalizeSafe(Cross(forward, side));
  side = NormalizeSafe(Cross(up, forward));
  forward = NormalizeSafe(Cross(side, up));
  // 3. The body's box on that plane.
  const float zc = (body->BoxMin[2] + body->BoxMax[2]) * 0.5f;
  // Raised 0.2 above the wheel plane. Taking off zc centres the box's length on the wheels: a box
  // from -20 to 24 has zc 2, so its ends land at 22 and -22.
  const Vec3 centre = car.Pos + (g[0] + g[1] + g[2] + g[3]) * 0.25f + up * 0.2f - forward * zc;
  const float xs[4] = {body->BoxMin[0], body->BoxMax[0], body->BoxMin[0], body->BoxMax[0]};
  const float zs[4] = {body->BoxMax[2], body->BoxMax[2], body->BoxMin[2], body->BoxMin[2]};
  Vec3 mean{0, 0, 0};
  for (int k = 0; k < 4; ++k) {
    const Vec3 q = centre + side * xs[k] + forward * zs[k];
    corners[k][0] = q.x, corners[k][1] = q.y, corners[k][2] = q.z;
    mean += q * 0.25f;
  }
  corners[4][0] = mean.x, corners[4][1] = mean.y, corners[4][2] = mean.z;
  return true;
}

void DrawTrafficCarShadow(const TrafficCar& car) {
  float corners[5][3];
  if (TrafficCarShadowQuad(car, corners)) DrawGroundShadowQuad(corners, GlobalTextures[kTexCarShadow]);
}

void DrawNearTrafficCarShadows() {
  const ViewRecord* view = CurrentView;
  if (!TrafficSpawningOn || !view || !TrafficCarArray) return;
  for (int32_t i = 0; i < std::min(TrafficCarCount, TrafficCarsBuilt); ++i) {
    const TrafficCar& car = TrafficCarArray[i];
    // Cars not in use are turned away inside TrafficCarShadowQuad.
    if (WithinViewRadius(*view, car)) DrawTrafficCarShadow(car);
  }
}

void UpdateTrafficShading() {
  if (!TrafficCarArray) return;
  const float dt = FrameTime;
  for (int32_t i = 0; i < std::min(TrafficCarCount, TrafficCarsBuilt); ++i) {
    TrafficCar& car = TrafficCarArray[i];
    const TrafficType* type = CarTrafficType(car);
    if (!car.InUse || !type) continue;
    // Samples the shadow at half the box height along the car's own up axis, so it follows a
    // tilted car.
    const Vec3 p = car.Pos + Col(car.Rot, 1) * ((type->BoxMin[1] + type->BoxMax[1]) * 0.5f);
    car.InShadow = IsPointInShadow(p.x, p.y, p.z) ? 1 : 0;
    // A full change takes 0.6 seconds at rest and 0.2 seconds from a speed of about 4.4 up. The
    // cap of 0.4 keeps the divisor from reaching 0.
    const float rate = 1.0f / (0.6f - std::min(car.Speed * 0.0909091f, 0.4f)) * dt;
    car.Shade = car.InShadow ? std::min(car.Shade + rate, 1.0f) : std::max(car.Shade - rate, 0.0f);
  }
}

void DrawTrafficCarFlares(const TrafficCar& car) {
  const ViewRecord* view = CurrentView;
  const TrafficType* type = CarTrafficType(car);
  if (!TrafficSpawningOn || !view || !type || car.Exploded || !WithinViewRadius(*view, car)) return;
  const MoxModel* body = ModelAt(type->BodyModel);
  const uint16_t lamps = car.LampFlags;
  const float period = type->BlinkPeriod;
  // 1. to 3. The model's lamps, else the type's fixed ones.
  const MarkerKinds has = ModelLights(body, car.Pos, car.Rot, lamps, car.BlinkPhase, period, true);
  const Vec3 head{type->HeadlightPos[0], type->HeadlightPos[1], type->HeadlightPos[2]};
  const Vec3 rear{type->RearLightPos[0], type->RearLightPos[1], type->RearLightPos[2]};
  const Vec3 ahead{0, 0, 1}, behind{0, 0, -1};
  auto mirrored = [](const Vec3& v) { return Vec3{-v.x, v.y, v.z}; };
  // The fixed lamps stand in kind by kind: a model with headlight markers but no rear ones still
  // gets the fixed rear pair.
  if (!has.head && (lamps & 1)) {
    Flare(car.Pos, car.Rot, head, ahead, 10.0f, 0xFFFFFF);
    Flare(car.Pos, car.Rot, mirrored(head), ahead, 10.0f, 0xFFFFFF);
  }
  if (!has.rear && (lamps & 2)) {
    Flare(car.Pos, car.Rot, rear, behind, 5.0f, 0xFF4040);
    Flare(car.Pos, car.Rot, mirrored(rear), behind, 5.0f, 0xFF4040);
  }
  if (!has.blinkers) {
    // Blinkers sit 1.5 outside the lamps: a lamp at x 6 gives 7.5, mirrored -7.5. They blink
    // through the lamp flags alone, so BlinkPeriod does not affect them.
    const Vec3 out{1.5f, 0, 0};
    if (lamps & 0x10) {
      Flare(car.Pos, car.Rot, head + out, ahead, 4.0f, 0xFFC040);
      Flare(car.Pos, car.Rot, rear + out, behind, 4.0f, 0xFFC040);
    }
    if (lamps & 8) {
      Flare(car.Pos, car.Rot, mirrored(head + out), ahead, 4.0f, 0xFFC040);
      Flare(car.Pos, car.Rot, mirrored(rear + out), behind, 4.0f, 0xFFC040);
    }
  }
  // 4. The siren's flashing and turning lights.
  if (car.SirenTime > 0.0f && body) {
    for (int32_t k = 0; k < body->MarkerCount; ++k) {
      const MoxMarker& l = body->Markers[k];
      if (l.Kind == kMarkerSirenFlash && BlinkLit(l, car.SirenTime, period)) {
        Flare(car.Pos, car.Rot, MarkerAt(l), MarkerFacing(l), l.Size, l.Colour);
      } else if (l.Kind == kMarkerSirenBeacon) {
        // 12.56636 is two full turns per second, and Phase is the starting angle in degrees. The
        // flare swings between the marker's facing and its first axis: Phase 90 at time 0 points
        // along that axis.
        const float a = l.Phase * kPi / 180.0f - car.SirenTime * 12.56636f;
        const Vec3 second{l.Matrix[0], l.Matrix[1], l.Matrix[2]};
        Flare(car.Pos, car.Rot, MarkerAt(l), MarkerFacing(l) * std::cos(a) + second * std::sin(a), l.Size,
              l.Colour);
      }
    }
  }
  // 5. The coupled trailer's rear lights and blinkers.
  const Haenger* trailer = TrafficCarTrailer(car);
  if (trailer && trailer->CouplingActive) {
    Mat3 rot;
    // The trailer's pose comes from its physics body and needs the same transpose and scale by
    // ten. It uses the car's lamp flags and blink clock; the returned kinds are ignored, so a
    // trailer without markers shows no lamps.
    TransposeMatrix3(trailer->Body.rotation.m, rot.m);
    ModelLights(TrailerModel(*trailer), trailer->Body.position * 10.0f, rot, lamps, car.BlinkPhase, period,
                false);
  }
}
