/*
 * Copies the live state of cars, traffic cars, trailers, train wagons and helicopters into replay
 * entries, and puts wagons and helicopters back from theirs. Cars and traffic cars share one entry
 * type, and what one kind lacks is written as zero. Wheel and part counts are clamped to the fixed
 * sizes of the entries before copying. Wagons and helicopters are stored only as path and motion
 * values, from which the pose functions compute the transforms again.
 */
#include "race/replay_vehicles.h"

#include <algorithm>

#include "cars/player_controls.h"
#include "cars/trailers.h"
#include "race/car_cameras.h"
#include "render/models/mox_model.h"
#include "state/car_record.h"
#include "state/traffic_car.h"
#include "state/views.h"
#include "traffic/helis.h"
#include "traffic/race_traffic.h"
#include "traffic/trains.h"

namespace {

// Travel and spin come from the caller because each kind of vehicle keeps them in another place or
// unit; only orientation and ground contact are read from the physics wheel itself.
void WheelFrom(const PhysWheel& p, float travel, float spinAngle, float spinValue, ReplayWheel* w) {
  w->Travel = travel;
  w->SpinAngle = spinAngle;
  w->SpinValue = spinValue;
  const Quat& q = p.worldOrientation;
  w->Quat[0] = q.x, w->Quat[1] = q.y, w->Quat[2] = q.z, w->Quat[3] = q.w;
  w->Contact = p.onGround ? 1 : 0;
}

// The listed parts' state bytes and node angles.
void DamageFrom(const PartStateBlock& b, const DamagePartList& list, ReplayDamageParts* d) {
  // Slots past Count keep whatever they held, so a reader must stop at Count. Each listed number
  // indexes both the part states and the node states, so the list has to fit the block it is used
  // with.
  const int32_t n = std::clamp<int32_t>(list.Count, 0, kReplayDamageParts);
  d->Count = uint16_t(n);
  for (int32_t i = 0; i < n; ++i) {
    const int32_t g = list.Parts[i];
    const int32_t state = b.PartStates[g].State;
    // The state is stored in one signed byte, so it is clamped rather than wrapped: 300 is kept as
    // 127, not 44.
    d->States[i] = int8_t(std::clamp(state, -128, 127));
    for (int k = 0; k < 3; ++k) d->Offsets[i][k] = b.NodeStates[g].Angles[k];
  }
}

float DirtOf(int32_t model) {
  const MoxModel* m = ModelAt(model);
  return m ? m->DirtAmount : 0.0f;
}

// A body's rotation (rows are its axes) as columns.
void ColumnsOf(const RigidBody& b, float* out) {
  std::copy(b.rotationT.m, b.rotationT.m + 9, out);
}

}  // namespace

// The index is checked against the size of the car array, not the number of cars in the race;
// outside it the limits are 0, 0.
ReplayTravel CarTravel(int32_t car) {
  if (car < 0 || car >= kCarSlots) return {0.0f, 0.0f};
  const CarHandling& h = CarArray[car].Handling;
  return {h.TravelMin, h.TravelMax};
}

// -1 stands for no type, both while there is no traffic array and for an index outside it.
int32_t TrafficTypeOf(int32_t traffic) {
  if (!TrafficCarArray || traffic < 0 || traffic >= TrafficCarCount) return -1;
  return TrafficCarArray[traffic].TypeIndex;
}

void SetTrafficTypeOf(int32_t traffic, int32_t type) {
  if (!TrafficCarArray || traffic < 0 || traffic >= TrafficCarCount) return;
  TrafficCarArray[traffic].TypeIndex = type;
}

ReplayTravel TrafficTravel(int32_t traffic) {
  ReplayTravel t{0.0f, 0.0f};
  int32_t model = -1;
  // The outputs are dropped when the lookup fails, so a partly filled result is not passed on.
  if (!TrafficTypeReplayFacts(TrafficTypeOf(traffic), &t.Min, &t.Max, &model)) return {0.0f, 0.0f};
  return t;
}

bool TrailerReplayWheels(int32_t slot, int32_t* wheels, ReplayTravel* travel) {
  // A false return leaves both outputs untouched. On success `travel` needs room for the smaller
  // of the two wheel limits.
  if (slot < 0 || slot >= kTrailerSlots || TrailerArray[slot].Free) return false;
  const Haenger& t = TrailerArray[slot];
  *wheels = std::clamp(t.WheelCount, 0, std::min(kTrailerWheelSlots, kReplayTrailerWheels));
  for (int32_t i = 0; i < *wheels; ++i)
    travel[i] = {t.Wheels[i].extendedLength, t.Wheels[i].compressedLength};
  return true;
}

int32_t ReplayWagonCount() {
  return std::clamp(TrainWagonCount, 0, kReplayWagonEntries);
}

int32_t ReplayHeliCount() {
  return std::clamp(HeliCount, 0, kReplayHeliEntries);
}

void CaptureCarEntry(const AutoStruct& car, const DamagePartList& parts, ReplayCarEntry* e) {
  e->Continuity = 0;
  // The load the engine took this step.
  e->EngineLoad = std::clamp(car.Drive.EffThrottle, 0.0f, 1.0f);
  e->Throttle = car.Throttle;
  e->Steering = car.Controls.SteerAngle;
  e->Rpm = car.Drive.EngineRpm;
  std::copy(car.Pos, car.Pos + 3, e->Pos);
  std::copy(car.Rot, car.Rot + 9, e->Rot);
  const int32_t wheels = std::clamp(car.Models.WheelCount, 0, kReplayCarWheels);
  // The loop covers every wheel slot of the entry, so slots past the car's wheel count are emptied
  // instead of keeping older values.
  for (int32_t i = 0; i < kReplayCarWheels; ++i) {
    if (i < wheels)
      WheelFrom(car.Wheels[i], car.State.WheelTravel[i], car.State.WheelSpinAngle[i],
                car.State.WheelSpinRate[i], &e->Wheels[i]);
    else
      EmptyReplayWheel(&e->Wheels[i]);
  }
  // The low four bits are the car's own flags carried over unchanged; the siren and lift bits are
  // added to them.
  uint16_t flags = uint16_t(car.Flags & 0xFu);
  if (car.Controls.SirenMode == 1) flags |= kReplaySirenTone;
  if (car.Controls.SirenOn) flags |= kReplaySirenOn;
  if (car.State.LiftRequest) flags |= kReplayLift;
  e->Flags = flags;
  e->TrackPoint = uint16_t(car.Track.Point);
  // The race sound's squeal levels on asphalt, grass and gravel, ten bits
  // each from the top.
  e->SoundLevels = 0;
  for (int i = 0; i < kSoundSurfaces; ++i) {
    const float level = std::clamp(car.Sounds.SurfaceLevels[i], 0.0f, 1.0f);
    // The clamp keeps each level inside its ten bits. With three surfaces, levels 1, 0.5 and 0
    // become 1023 << 20, 511 << 10 and 0; the fraction is cut off, not rounded.
    e->SoundLevels |= uint32_t(level * 1023.0f) << (10 * (kSoundSurfaces - 1 - i));
  }
  e->Dirt = DirtOf(car.Models.BodyModel);
  std::copy(car.Draw.HeadSway, car.Draw.HeadSway + 3, e->HeadSway);
  e->Signal = car.Lamps.LampState;
  e->Blink = 0.0f;
  DamageFrom(car.Parts, parts, &e->Damage);
}

void CaptureTrafficEntry(const TrafficCar& t, const DamagePartList& parts, ReplayCarEntry* e) {
  e->Continuity = 0;
  // A traffic car's engine keeps no load of its own.
  e->EngineLoad = 0.0f;
  e->Rpm = t.EngineRpm;
  e->Throttle = t.Throttle;
  e->Steering = t.SteeringInput;
  // Entries hold ten times the body's units, so 12.5 becomes 125; the suspension length below is
  // scaled the same way.
  const Vec3 p = t.position * 10.0f;
  e->Pos[0] = p.x, e->Pos[1] = p.y, e->Pos[2] = p.z;
  ColumnsOf(t, e->Rot);
  // A traffic car without a wheel array counts as having no wheels, so all its slots are emptied.
  const int32_t wheels = t.wheels ? std::clamp(t.wheelCount, 0, kReplayCarWheels) : 0;
  for (int32_t i = 0; i < kReplayCarWheels; ++i) {
    if (i < wheels) {
      const PhysWheel& w = t.wheels[i];
      WheelFrom(w, w.suspensionLength * 10.0f, w.spinAngle,
                i < kTrafficWheelSlots ? t.WheelSpinRate[i] : 0.0f, &e->Wheels[i]);
    } else {
      EmptyReplayWheel(&e->Wheels[i]);
    }
  }
  // Bit w: wheel w's ground byte; bit 14 the active byte.
  uint16_t flags = t.InUse ? kReplayTrafficActive : 0;
  // With wheels 0 and 2 on the ground this adds 1 + 4 = 5 to the active bit.
  for (int32_t i = 0; i < wheels && i < kTrafficWheelSlots; ++i)
    if (t.WheelOnGround[i]) flags |= uint16_t(1u << i);
  e->Flags = flags;
  e->TrackPoint = 0;
  e->SoundLevels = 0;
  float lo = 0.0f, hi = 0.0f;
  int32_t model = -1;
  // Dirt is read from the type's model, so cars of one type share it; the two travel limits are
  // fetched only because the lookup returns them together.
  e->Dirt = TrafficTypeReplayFacts(t.TypeIndex, &lo, &hi, &model) ? DirtOf(model) : 0.0f;
  e->HeadSway[0] = e->HeadSway[1] = e->HeadSway[2] = 0.0f;
  e->Signal = t.LampFlags;
  e->Blink = t.BlinkPhase;
  DamageFrom(t.Parts, parts, &e->Damage);
}

void CaptureTrailerEntry(const Haenger& t, const DamagePartList& parts, ReplayTrailerEntry* e) {
  const Vec3 p = t.Body.position * 10.0f;
  e->Pos[0] = p.x, e->Pos[1] = p.y, e->Pos[2] = p.z;
  ColumnsOf(t.Body, e->Rot);
  const int32_t wheels = std::clamp(t.WheelCount, 0, std::min(kTrailerWheelSlots, kReplayTrailerWheels));
  for (int32_t i = 0; i < kReplayTrailerWheels; ++i) {
    if (i < wheels) {
      const PhysWheel& w = t.Wheels[i];
      // The length is not scaled here, which matches the unscaled limits from TrailerReplayWheels.
      WheelFrom(w, w.suspensionLength, w.spinAngle, 0.0f, &e->Wheels[i]);
    } else {
      EmptyReplayWheel(&e->Wheels[i]);
    }
  }
  // The trailer record has no support legs yet.
  for (float& s : e->Supports) s = 0.0f;
  const MoxModel* m = TrailerModel(t);
  e->Dirt = m ? m->DirtAmount : 0.0f;
  DamageFrom(t.Parts, parts, &e->Damage);
}

void CaptureWagonEntry(int32_t wagon, ReplayWagonEntry* e) {
  // Zeroed first, so an index outside the live wagons still leaves a defined entry.
  e->Path[0] = e->Path[1] = 0.0f;
  if (wagon < 0 || wagon >= TrainWagonCount || wagon >= kTrainWagonSlots) return;
  const TrainBody& w = TrainWagonArray[wagon];
  e->Path[0] = w.FrontParam;
  e->Path[1] = w.RearParam;
}

void CaptureHeliEntry(int32_t heli, ReplayHeliEntry* e) {
  e->Path = 0.0f;
  e->Motion[0] = e->Motion[1] = e->Motion[2] = 0.0f;
  if (heli < 0 || heli >= HeliCount || heli >= kHeliSlots) return;
  const AniXBody& h = HeliArray[heli];
  e->Path = h.Param;
  // The order speed, eased acceleration, bank must match PoseReplayHeli, which reads the values
  // back by index.
  e->Motion[0] = h.Speed;
  e->Motion[1] = h.SmoothedAccel;
  e->Motion[2] = h.Bank;
}

void PoseReplayWagon(int32_t wagon, const ReplayWagonEntry& e) {
  if (wagon < 0 || wagon >= TrainWagonCount || wagon >= kTrainWagonSlots) return;
  TrainBody& w = TrainWagonArray[wagon];
  w.FrontParam = e.Path[0];
  w.RearParam = e.Path[1];
  // The transform is computed from the two path values, so they have to be set first.
  ComputeTrainWagonTransform(&w);
}

void PoseReplayHeli(int32_t heli, const ReplayHeliEntry& e) {
  if (heli < 0 || heli >= HeliCount || heli >= kHeliSlots) return;
  AniXBody& h = HeliArray[heli];
  h.Param = e.Path;
  h.Speed = e.Motion[0];
  h.SmoothedAccel = e.Motion[1];
  h.Bank = e.Motion[2];
  ComputeHeliTransform(&h);
}

int32_t ReplayCockpitFlag() {
  const ViewRecord* view = CurrentView;
  if (!view) return 0;
  const int32_t w = view->WatchedCar;
  if (w < 0 || w >= CarCount || w >= kCarSlots) return 0;
  const AutoStruct& car = CarArray[w];
  // A negative index means that the car has no player's input record, and CameraViewMode must not
  // be read with it.
  const int32_t player = CarInputRecord(&car);
  const int32_t playerMode = player >= 0 ? CameraViewMode[player] : -1;
  int32_t m;
  // A finished car or the demo camera counts as a chase view, whatever mode the player has chosen.
  if ((car.Flags & CF_Finished) || DemoCamera) {
    m = kCameraChase;
  } else if (player < 0) {
    m = ReplayOrbitCamera ? kCameraChase : kCameraHood;
  } else {
    m = playerMode;
    // A drone's mounted camera is treated as the hood camera, so it does not count as outside.
    if (m == kCameraMounted && car.Models.IsDrone) m = kCameraHood;
  }
  // The player's own mode is tested again because the choice above can replace it: a rear view
  // still counts as inside after the finish.
  const bool outside =
      (m == kCameraChase || m == kCameraFarChase || m == kCameraMounted) && playerMode != kCameraRear;
  // The water and the wreck hold the camera outside the car for a while.
  const bool held = car.Camera.SubmergedTimer > 0.0f || car.Wear.WreckTimer > 0.0f;
  return outside || held ? 0 : 1;
}
