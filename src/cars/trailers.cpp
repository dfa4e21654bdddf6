#include "cars/trailers.h"

#include <cmath>

#include "cars/car_record.h"
#include "cars/car_tuning.h"
#include "frame/debug_log.h"
#include "physics/world.h"
#include "render/models/model_registry.h"
#include "render/models/mox_model.h"
#include "state/engine_frame.h"

Haenger TrailerArray[kTrailerSlots];
TrailerType TrailerTypeArray[kTrailerSlots];

void Haenger::GetLocalBounds(float* bounds) const {
  const MoxModel* m = TrailerModel(*this);
  for (int k = 0; k < 3; ++k) {
    bounds[k] = m ? m->BoxMin[k] : 0.0f;
    bounds[k + 3] = m ? m->BoxMax[k] : 0.0f;
  }
}

namespace {
bool g_TrailersInitialised = false;

void InitTrailerRecords() {
  if (g_TrailersInitialised) return;
  for (Haenger& t : TrailerArray) {
    t.Free = 1;
    t.Type = -1;
  }
  for (TrailerType& t : TrailerTypeArray) t.Model = -1;
  g_TrailersInitialised = true;
}
}  // namespace

int32_t LoadTrailerType(const char* name) {
  InitTrailerRecords();
  DebugLog("Trailer \"%s\": trailer types are not loaded in this build\n", name);
  return -1;
}

int32_t CreateTrailer(int32_t type, CarPhysic* carBody, const float* hitch) {
  InitTrailerRecords();
  if (type < 0 || type >= kTrailerSlots || !carBody) return -1;
  for (int32_t i = 0; i < kTrailerSlots; ++i) {
    Haenger& t = TrailerArray[i];
    if (!t.Free) continue;
    t.Free = 0;
    t.Type = type;
    t.Car = carBody->Car;
    t.TowingBody = carBody;
    t.CouplingActive = 0;
    t.DeformLock = 0.0f;
    DeformHistory& d = t.Deform;
    d.DeformFactor = DefoTrail;
    d.AmountFactor = 12.0f;
    d.Model = TrailerTypeArray[type].Model;
    d.Parts = &t.Parts;
    d.Body = &t.Body;
    d.RearAxleZ = d.FrontAxleZ = 0.0f;
    d.SparkClock = d.SparkClock2 = RaceClock;
    const MoxModel* model = ModelAt(TrailerTypeArray[type].Model);
    t.Points = t.PointsLeft = model ? model->ObjValue : 0;
    for (int k = 0; k < 3; ++k) t.HitchPoint[k] = hitch[k];
    t.Body.Init();
    t.Body.ownerKind = kOwnerTrailer;
    t.Body.groupBits = 16;
    t.Body.collisionMask = 127;
    t.Body.friction = 0.75f;
    t.Body.wheelCount = t.WheelCount;
    t.Body.wheels = t.Wheels;
    if (CurrentPhysicsWorld) CurrentPhysicsWorld->AddBody(&t.Body);
    TrailerTypeArray[type].Used = 1;
    return i;
  }
  return -1;
}

void SyncTrailerToCar(Haenger* trailer, float angle) {
  if (!trailer || !trailer->Car) return;
  const AutoStruct& car = *trailer->Car;
  trailer->Angle = angle;
  trailer->CouplingActive = 1;
  // The car's rotation turned by the angle about its up axis.
  float turn[9], rot[9];
  RotationY3(turn, angle);
  MulMatrix3(car.Rot, rot, turn);
  float hitch[3];
  for (int r = 0; r < 3; ++r)
    hitch[r] = car.Pos[r] + 10.0f * (car.Rot[r * 3] * trailer->HitchPoint[0] +
                                     car.Rot[r * 3 + 1] * trailer->HitchPoint[1] +
                                     car.Rot[r * 3 + 2] * trailer->HitchPoint[2]);
  const float length = trailer->Type >= 0 ? TrailerTypeArray[trailer->Type].Length : 0.0f;
  RigidBody& b = trailer->Body;
  b.position =
      Vec3{hitch[0] - rot[2] * length, hitch[1] - rot[5] * length, hitch[2] - rot[8] * length} * 0.1f;
  Mat3 r;
  TransposeMatrix3(rot, r.m);
  QuatFromMatrix3(&b.orientation.x, r.m);
  b.linearVelocity = b.angularVelocity = Vec3{0, 0, 0};
  b.UpdateMatrices();
}

void UncoupleTrailer(Haenger* trailer) {
  if (trailer) trailer->CouplingActive = 0;
}

void FreeTrailerType(int32_t type) {
  if (type < 0 || type >= kTrailerSlots) return;
  TrailerType& t = TrailerTypeArray[type];
  if (t.Model >= 0) FreeModel(t.Model, true);
  t.Model = -1;
  t.Used = 0;
}

void FreeAllTrailers() {
  InitTrailerRecords();
  for (Haenger& t : TrailerArray) {
    if (!t.Free && CurrentPhysicsWorld) CurrentPhysicsWorld->RemoveBody(&t.Body);
    FreeDeformHistory(&t.Deform);
    t.Free = 1;
    t.Type = -1;
    t.Car = nullptr;
    t.TowingBody = nullptr;
    t.CouplingActive = 0;
  }
  for (int32_t i = 0; i < kTrailerSlots; ++i) FreeTrailerType(i);
}

void UpdateTrailerShading() {}

Haenger* CarTrailer(const AutoStruct& car) {
  const int32_t t = car.Identity.TrailerIndex;
  if (t < 0 || t >= kTrailerSlots || TrailerArray[t].Free || TrailerArray[t].Car != &car) return nullptr;
  return &TrailerArray[t];
}

MoxModel* TrailerModel(const Haenger& trailer) {
  if (trailer.Type < 0 || trailer.Type >= kTrailerSlots) return nullptr;
  return ModelAt(TrailerTypeArray[trailer.Type].Model);
}
