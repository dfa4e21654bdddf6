#include "cars/trailers.h"

#include <strings.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "cars/breakable_parts.h"
#include "cars/car_record.h"
#include "cars/car_tuning.h"
#include "frame/debug_log.h"
#include "physics/collision_file.h"
#include "physics/joint.h"
#include "physics/wheel.h"
#include "physics/world.h"
#include "render/models/model_registry.h"
#include "render/models/mox_model.h"
#include "state/engine_frame.h"
#include "state/race_state.h"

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

void ReleaseCoupling(Haenger& t) {
  if (!t.Coupling) return;
  if (CurrentPhysicsWorld) CurrentPhysicsWorld->RemoveJointOf(t.Coupling);
  delete t.Coupling;
  t.Coupling = nullptr;
}

void InitTrailerRecords() {
  if (g_TrailersInitialised) return;
  for (Haenger& t : TrailerArray) {
    t.Free = 1;
    t.Type = -1;
  }
  for (TrailerType& t : TrailerTypeArray) t.Model = t.WheelModel = -1;
  g_TrailersInitialised = true;
}

// The model "Haenger\<name>\<name><suffix>.mox", or -1.
int32_t LoadTrailerModel(const char* name, const char* suffix, const char* textures, bool keepVertices) {
  char path[260];
  std::snprintf(path, sizeof path, "Haenger\\%s\\%s%s.mox", name, name, suffix);
  return LoadModel(path, textures, keepVertices);
}

// The files of a type into its slot; false (nothing left loaded) for "kein"
// (no trailer), a name that does not fit or names a folder, a missing main
// model, coupling marker or hull.
bool LoadTrailerFiles(TrailerType& t, const char* name) {
  if (strcasecmp(name, "kein") == 0) return false;
  if (std::strlen(name) >= sizeof t.Name || std::strpbrk(name, "\\/:") || std::strstr(name, "..")) {
    DebugLog("Trailer: the name \"%s\" is refused\n", name);
    return false;
  }
  std::strcpy(t.Name, name);
  char textures[260], path[260];
  std::snprintf(textures, sizeof textures, "Haenger\\%s\\Textures", name);
  t.Model = LoadTrailerModel(name, "", textures, true);
  MoxModel* model = ModelAt(t.Model);
  if (!model) {
    DebugLog("Trailer \"%s\": no model\n", name);
    t.Model = -1;
    return false;
  }
  bool coupling = false;
  for (int32_t k = 0; k < model->MarkerCount && !coupling; ++k) {
    if (model->Markers[k].Kind != 24) continue;
    for (int c = 0; c < 3; ++c) t.CouplingPoint[c] = model->Markers[k].Position[c] * 0.1f;
    coupling = true;
  }
  std::snprintf(path, sizeof path, "Haenger\\%s\\%s_colli.cpo", name, name);
  t.Hull = coupling ? LoadCollisionCpo(path) : nullptr;
  if (!t.Hull) {
    DebugLog("Trailer \"%s\": no %s\n", name, coupling ? "hull" : "coupling point");
    FreeModel(t.Model, true);
    t.Model = -1;
    return false;
  }
  BindCollisionGroupsToModel(t.Hull, model);
  ModelHullTable[t.Model] = t.Hull;
  LoadCarDamageTextures(t.Model, textures, false);
  t.Length = (t.CouplingPoint[2] - model->BoxMin[2] * 0.1f) * 10.0f;
  t.WheelModel = LoadTrailerModel(name, "_r", textures, false);
  if (t.WheelModel < 0) t.WheelModel = LoadTrailerModel(name, "_r_l", textures, false);
  t.WheelCount = 0;
  if (const MoxModel* wheel = ModelAt(t.WheelModel)) {
    for (int32_t k = 0; k < model->MarkerCount && t.WheelCount < kTrailerWheelSlots; ++k) {
      const MoxMarker& m = model->Markers[k];
      if (m.Kind != 20 || !(m.Position[0] > 0.0f)) continue;
      for (float side : {-1.0f, 1.0f}) {
        t.WheelPoints[t.WheelCount][0] = side * m.Position[0] * 0.1f;
        t.WheelPoints[t.WheelCount][1] = m.Position[1] * 0.1f;
        t.WheelPoints[t.WheelCount][2] = m.Position[2] * 0.1f;
        ++t.WheelCount;
      }
    }
    t.WheelRadius = wheel->BoxMax[1] * 0.098f;
  }
  return true;
}

// The towing body's hitch and the trailer's coupling point in the world,
// body units.
Vec3 WorldPoint(const RigidBody& b, const float* local) {
  return b.position + MulRow(Vec3{local[0], local[1], local[2]}, b.rotation);
}
}  // namespace

int32_t LoadTrailerType(const char* name) {
  InitTrailerRecords();
  for (int32_t i = 0; i < kTrailerSlots; ++i) {
    TrailerType& t = TrailerTypeArray[i];
    if (t.Used) continue;
    t = TrailerType{};
    t.Model = t.WheelModel = -1;
    if (!LoadTrailerFiles(t, name)) {
      t = TrailerType{};
      t.Model = t.WheelModel = -1;
      return -1;
    }
    t.Used = 1;
    return i;
  }
  DebugLog("Trailer \"%s\": every trailer type slot is taken\n", name);
  return -1;
}

int32_t CreateTrailer(int32_t type, RigidBody* towingBody, const float* hitch) {
  InitTrailerRecords();
  if (type < 0 || type >= kTrailerSlots || !towingBody) return -1;
  const TrailerType& tt = TrailerTypeArray[type];
  for (int32_t i = 0; i < kTrailerSlots; ++i) {
    Haenger& t = TrailerArray[i];
    if (!t.Free) continue;
    t.Free = 0;
    t.Type = type;
    t.Car = towingBody->ownerKind == kOwnerCar ? static_cast<CarPhysic*>(towingBody)->Car : nullptr;
    t.TowingBody = towingBody;
    t.CouplingActive = 0;
    t.DeformLock = 0.0f;
    t.Brake = 0.0f;
    t.HullVariant = 0;
    t.GraceTime = t.FlameTimer = t.SmokeTimer = t.BurnTime = 0.0f;
    t.DrawRange = 4000.0f;
    DeformHistory& d = t.Deform;
    d.DeformFactor = DefoTrail;
    d.AmountFactor = 12.0f;
    d.Model = tt.Model;
    d.Parts = &t.Parts;
    d.Body = &t.Body;
    d.RearAxleZ = d.FrontAxleZ = 0.0f;
    d.SparkClock = d.SparkClock2 = RaceClock;
    const MoxModel* model = ModelAt(tt.Model);
    t.Points = t.PointsLeft = model ? model->ObjValue : 0;
    for (int k = 0; k < 3; ++k) t.HitchPoint[k] = hitch[k];
    t.Body.Init();
    t.Body.ownerKind = kOwnerTrailer;
    t.Body.groupBits = 16;
    t.Body.collisionMask = 127;
    t.Body.friction = 0.75f;
    if (tt.Hull) {
      t.Body.shapes = tt.Hull;
      t.Body.SetMassFromShapes(100.0f, 1.0f);
      t.Body.localCom.y = std::min(t.Body.localCom.y, 0.2f);
    }
    // The wheels of the type.
    t.WheelCount = std::clamp(tt.WheelCount, 0, kTrailerWheelSlots);
    const float spring = t.WheelCount > 0 ? Gravity * t.Body.mass / float(t.WheelCount) : 0.0f;
    for (int32_t w = 0; w < t.WheelCount; ++w) {
      PhysWheel& wheel = t.Wheels[w];
      wheel = PhysWheel{};
      wheel.mountPoint = Vec3{tt.WheelPoints[w][0], tt.WheelPoints[w][1], tt.WheelPoints[w][2]};
      wheel.radius = tt.WheelRadius;
      wheel.extendedLength = wheel.springRestLength = wheel.suspensionLength = -0.2f;
      wheel.compressedLength = 0.2f;
      wheel.springRate = spring;
      wheel.damperRate = spring * 0.5f;
      wheel.grip = 0.5f;
      wheel.skidFactor = 5.0f;
      wheel.inertia = wheel.radius * 3.0f;
      UpdatePhysWheel(&wheel, &t.Body, 0.0f);
    }
    t.Body.wheelCount = t.WheelCount;
    t.Body.wheels = t.Wheels;
    if (CurrentPhysicsWorld) CurrentPhysicsWorld->AddBody(&t.Body);
    // The coupling joint: the trailer's coupling point held at the hitch.
    t.Coupling = new (std::nothrow) PhysJoint;
    if (t.Coupling) {
      t.Coupling->bodyA = towingBody;
      t.Coupling->bodyB = &t.Body;
      t.Coupling->type = kJointBall;
      t.Coupling->anchorA = Vec3{hitch[0], hitch[1], hitch[2]};
      t.Coupling->anchorB = Vec3{tt.CouplingPoint[0], tt.CouplingPoint[1], tt.CouplingPoint[2]};
      if (CurrentPhysicsWorld) CurrentPhysicsWorld->AddJoint(t.Coupling);
    }
    t.Parts.Model = tt.Model;
    t.Parts.Body = &t.Body;
    InitBreakableParts(ModelAt(tt.Model), &t.Parts);
    TrailerTypeArray[type].Used = 1;
    SyncTrailerToCar(&t, 0.0f);
    return i;
  }
  return -1;
}

void SyncTrailerToCar(Haenger* trailer, float angle) {
  if (!trailer || !trailer->TowingBody) return;
  const RigidBody& car = *trailer->TowingBody;
  RigidBody& b = trailer->Body;
  trailer->Angle = angle;
  trailer->CouplingActive = 1;
  if (trailer->Coupling) trailer->Coupling->active = 1;
  b.collisionMask = 127;
  b.triggerFlag = 0;
  b.linearVelocity = car.linearVelocity;
  b.angularVelocity = car.angularVelocity;
  // The towing orientation turned about its up axis.
  const Quat turn = QuatFromRotationVector(Vec3{0.0f, angle, 0.0f});
  b.orientation = QuatMulNormalized(turn, car.orientation);
  b.UpdateMatrices();
  // The coupling point onto the hitch.
  const float* coupling = trailer->Type >= 0 && trailer->Type < kTrailerSlots
                              ? TrailerTypeArray[trailer->Type].CouplingPoint
                              : nullptr;
  const float none[3] = {0, 0, 0};
  b.position = WorldPoint(car, trailer->HitchPoint) -
               MulRow(Vec3{(coupling ? coupling : none)[0], (coupling ? coupling : none)[1],
                           (coupling ? coupling : none)[2]},
                      b.rotation);
  b.UpdateMatrices();
  for (int32_t w = 0; w < trailer->WheelCount && w < kTrailerWheelSlots; ++w)
    UpdatePhysWheel(&trailer->Wheels[w], &b, 0.0f);
}

void FreeTrailer(int32_t index) {
  if (index < 0 || index >= kTrailerSlots || TrailerArray[index].Free) return;
  Haenger& t = TrailerArray[index];
  ReleaseCoupling(t);
  if (CurrentPhysicsWorld) CurrentPhysicsWorld->RemoveBody(&t.Body);
  FreeDeformHistory(&t.Deform);
  FreeTrailerType(t.Type);
  t.Free = 1;
  t.Type = -1;
  t.Car = nullptr;
  t.TowingBody = nullptr;
  t.CouplingActive = 0;
}

void UncoupleTrailer(Haenger* trailer) {
  if (!trailer) return;
  trailer->CouplingActive = 0;
  if (trailer->Coupling) trailer->Coupling->active = 0;
}

void SetBodyColliVariant(Haenger* trailer, int32_t variant) {
  if (trailer) trailer->HullVariant = uint8_t(variant != 0);
}

float TrailerRearExtent(const Haenger& trailer) {
  const float length =
      trailer.Type >= 0 && trailer.Type < kTrailerSlots ? TrailerTypeArray[trailer.Type].Length : 0.0f;
  return trailer.HitchPoint[2] * 10.0f - length;
}

void FreeTrailerType(int32_t type) {
  if (type < 0 || type >= kTrailerSlots) return;
  TrailerType& t = TrailerTypeArray[type];
  // The main model's slot holds the hull.
  if (t.Model >= 0) FreeModel(t.Model, true);
  if (t.WheelModel >= 0) FreeModel(t.WheelModel, false);
  t = TrailerType{};
  t.Model = t.WheelModel = -1;
}

void FreeAllTrailers() {
  InitTrailerRecords();
  for (Haenger& t : TrailerArray) {
    if (!t.Free && CurrentPhysicsWorld) CurrentPhysicsWorld->RemoveBody(&t.Body);
    ReleaseCoupling(t);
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
