/*
 * Builds and destroys the car records in the fixed storage of CarArray and holds small operations
 * that other car code shares. InitCarArray and FreeCarArray work as a pair around one flag, and
 * the destructor of a record releases the deformation nodes that the car owns. The obstacle
 * getters answer from the car's rigid body, except for type and bounds, which come from its flags
 * and its handling values. The trail, rolling speed and history helpers change just the record
 * they are handed.
 */
#include "cars/car_record.h"

#include <new>

#include "state/engine_frame.h"

AutoStruct::AutoStruct()
    : Params(&ParamBlock),
      ParamBlock{},
      Identity{},
      Models{},
      Sounds{},
      Script{},
      Trail{},
      SlotIndex(0),
      Race{},
      Rules{},
      Deform{},
      Present(0),
      Racing(0),
      Wrecked(0),
      Wheels{},
      Flags(0),
      Pos{},
      Rot{},
      Vel{},
      AngVel{},
      StartTrackIndex(0),
      Track{},
      PrevTrack{},
      RaceLineOverride(0),
      State{},
      Handling{},
      Drive{},
      Controls{},
      Camera{},
      Wear{},
      Contacts{},
      Hits{},
      Ai{},
      Drone{},
      NitroAllowed(0),
      WaterLevel(0),
      SplashClock(0),
      InShadow(0),
      ShadeLevel(0),
      DrawMark(0),
      Parts{},
      StateWord(0),
      Throttle(0),
      DrawnInView(0),
      Effects{},
      Draw{},
      Lamps{},
      Hud{} {
  // The way back from the rigid body to its car, for code that holds just the body, as
  // CarWaterHeight does.
  Body.Car = this;
  Camera.PrevMode = -1;
  // The AI-module settings start as "none" (the road position too: its
  // own initialisers).
  for (int32_t& slot : Ai.KiModuleSlots) slot = -1;
  // The AI driver's settings before a race start gives it its own.
  Ai.KiRoute = -1;
  Ai.KiFollow = -1;
  Ai.KiStopDist = -1.0f;
  Ai.MaxSpeed = Ai.KiSpeedCap = Ai.KiTargetSpeed = 1000.0f;
  Ai.GegPerf = Ai.KiPerf = 1.0f;
  Ai.AiGripFactor = 1.0f;
  Ai.HuntDistance = 10.0f;
  Ai.NitroMaxShots = 15;
  for (int16_t& s : Ai.KiRecentSegments) s = -1;
  Drone.Owner = Drone.Drone = -1;
}

AutoStruct::~AutoStruct() {
  FreeDeformHistory(&Deform);
}

int AutoStruct::GetObstacleType() const {
  return (Flags & CF_Computer) ? 0 : kObstacleCar;
}

Vec3 AutoStruct::GetPosition() const {
  return RigidBodyObstacle::GetPosition(Body);
}

Vec3 AutoStruct::GetVelocity() const {
  return RigidBodyObstacle::GetVelocity(Body);
}

const Mat3* AutoStruct::GetOrientation() const {
  return RigidBodyObstacle::GetOrientation(Body);
}

float AutoStruct::GetMass() const {
  return RigidBodyObstacle::GetMass(Body);
}

void AutoStruct::GetLocalBounds(float* bounds) const {
  for (int i = 0; i < 6; ++i) bounds[i] = Handling.LocalBox[i];
}

namespace {
// Tells whether CarArray holds live objects, so that no destructor runs on raw storage or twice on
// the same record.
bool g_CarsConstructed = false;
}  // namespace

void InitCarArray() {
  if (g_CarsConstructed) FreeCarArray();
  for (int i = 0; i < kCarSlots; ++i) new (&CarArray[i]) AutoStruct();
  g_CarsConstructed = true;
  CarCount = 0;
}

void FreeCarArray() {
  if (!g_CarsConstructed) return;
  for (int i = 0; i < kCarSlots; ++i) CarArray[i].~AutoStruct();
  g_CarsConstructed = false;
}

void AddCarTrailSample(CarTrail* trail, const float* position) {
  const TrailSample sample{position[0], position[1], position[2], ReplayRecordClock};
  int32_t n = trail->Count;
  if (n < 0 || n > kTrailSamples) n = trail->Count = 0;
  // The newest sample follows the car until it lies 0.2 s after the one before. With samples at 0
  // and 0.15, one at 0.25 replaces the second; the next, at 0.3, is appended because 0.25 - 0 is
  // no longer below 0.2.
  if (n > 1 && trail->Samples[n - 1].time - trail->Samples[n - 2].time < 0.2f) {
    trail->Samples[n - 1] = sample;
  } else if (n == kTrailSamples) {
    for (int i = 1; i < kTrailSamples; ++i) trail->Samples[i - 1] = trail->Samples[i];
    trail->Samples[kTrailSamples - 1] = sample;
  } else {
    trail->Samples[n] = sample;
    trail->Count = n + 1;
  }
}

void SetCarRollingSpeed(AutoStruct* car, const float* m, float v) {
  for (int i = 0; i < 3; ++i) car->Vel[i] = m[i * 3 + 2] * v;
  car->Drive.Clutch = 1.0f;
  car->Drive.Gear = 3;
  // Radii in body units; a car without handling values yet gets no spin.
  const float front = car->Handling.TyreRadiusV * 0.1f, rear = car->Handling.TyreRadiusH * 0.1f;
  float* spin = car->State.WheelSpinRate;
  // Rolling without slip: spin is speed over radius, so v = 14 on a radius of 0.35 gives 40 rad/s.
  spin[0] = spin[1] = front > 0.0f ? v / front : 0.0f;
  spin[2] = spin[3] = rear > 0.0f ? v / rear : 0.0f;
  float driven = 0.0f;
  switch (car->Drive.DriveType) {
    case 0:
      driven = (spin[2] + spin[3]) * 0.5f;
      break;
    case 1:
      driven = (spin[0] + spin[1]) * 0.5f;
      break;
    case 2:
      driven = (spin[0] + spin[1] + spin[2] + spin[3]) * 0.25f;
      break;
    default:
      break;
  }
  // 9.55 turns rad/s into rpm: 40 rad/s at a ratio of 1 gives 382. The ratio table starts with
  // gear -1, hence the + 1.
  car->Drive.EngineRpm = car->Drive.EngineRpm2 = driven * 9.55f * car->Drive.GearRatios[car->Drive.Gear + 1];
}

void FreeDeformHistory(DeformHistory* history) {
  DeformNode* node = history->Head;
  while (node) {
    // Read before the delete, since the node is gone afterwards.
    DeformNode* next = node->Next;
    delete node;
    node = next;
  }
  history->Head = history->Tail = history->Current = nullptr;
}
