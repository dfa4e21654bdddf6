/*
 * Loads trailer types, places trailers behind towing bodies and runs their brakes, damage, fire
 * and shading. LoadTrailerType fills a slot of TrailerTypeArray; CreateTrailer takes a free slot
 * of TrailerArray, and CoupleTrailer builds body, wheels, probes and joint from the type, ending
 * in SyncTrailerToCar, which puts the trailer on the hitch. UpdateTrailers then does the work of a
 * step. Freeing a trailer frees its type too, so two trailers must not share one. Body units are
 * ten model units, hence the factors 0.1 and 10.
 */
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
#include "frame/random.h"
#include "physics/collision_file.h"
#include "physics/joint.h"
#include "physics/shapes.h"
#include "physics/wheel.h"
#include "physics/world.h"
#include "render/models/model_registry.h"
#include "render/models/mox_model.h"
#include "render/textures.h"
#include "state/engine_frame.h"
#include "state/race_state.h"
#include "world/effects/particles.h"
#include "world/shadow_queries.h"

Haenger TrailerArray[kTrailerSlots];
TrailerType TrailerTypeArray[kTrailerSlots];

// Fills six floats, the three minima first and then the three maxima, in model units; without a
// model they are all 0.
void Haenger::GetLocalBounds(float* bounds) const {
  const MoxModel* m = TrailerModel(*this);
  for (int k = 0; k < 3; ++k) {
    bounds[k] = m ? m->BoxMin[k] : 0.0f;
    bounds[k + 3] = m ? m->BoxMax[k] : 0.0f;
  }
}

// Only an active joint counts, so a trailer uncoupled from its traffic car reports 0.
int Haenger::GetObstacleState() const {
  const RigidBody* towing = Coupling && Coupling->active ? Coupling->bodyA : nullptr;
  return towing && towing->ownerKind == kOwnerTrafficCar ? 1 : 0;
}

namespace {
bool g_TrailersInitialised = false;

// The joint leaves the world before it is deleted, or the world would keep a pointer to freed
// memory. Clearing the pointer makes a second call do nothing.
void ReleaseCoupling(Haenger& t) {
  if (!t.Coupling) return;
  if (CurrentPhysicsWorld) CurrentPhysicsWorld->RemoveJointOf(t.Coupling);
  delete t.Coupling;
  t.Coupling = nullptr;
}

// The model "Haenger\<name>\<name><suffix>.mox", or -1.
int32_t LoadTrailerModel(const char* name, const char* suffix, const char* textures, bool keepVertices) {
  char path[260];
  std::snprintf(path, sizeof path, "Haenger\\%s\\%s%s.mox", name, name, suffix);
  return LoadModel(path, textures, keepVertices);
}

// Model numbers start at 0, so a merely zeroed slot would seem to hold model 0; -1 marks none.
// Nothing is released here, so whatever the slot held must be freed first.
void ClearTrailerType(TrailerType& t) {
  t = TrailerType{};
  t.Model = t.MediumModel = t.LowModel = t.WheelModel = -1;
}

// The files of a type into its slot; false (nothing left loaded) for "kein"
// (no trailer), a name that does not fit or names a folder, a missing main
// model, coupling marker or hull.
bool LoadTrailerFiles(TrailerType& t, const char* name) {
  if (strcasecmp(name, "kein") == 0) return false;
  // The name becomes part of file paths, so separators, colons and double dots are refused, and it
  // must fit Name with its terminator for the strcpy below.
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
  for (int k = 0; k < 3; ++k) t.BoxMin[k] = model->BoxMin[k], t.BoxMax[k] = model->BoxMax[k];
  // Nodes of control kind 6 come off for good: the type keeps a second hull
  // for the damaged trailer.
  t.HasSecondHull = 0;
  for (int32_t k = 0; k < model->NodeCount && coupling; ++k) {
    if (ControlKind(model->Nodes[k]) != 6) continue;
    model->Nodes[k].Flags &= ~2u;
    t.HasSecondHull = 1;
  }
  std::snprintf(path, sizeof path, "Haenger\\%s\\%s_colli.cpo", name, name);
  t.Hull = coupling ? LoadCollisionCpo(path) : nullptr;
  // Without a coupling point no hull is tried, so both failures end here, and the main model, the
  // one file loaded so far, is freed again.
  if (!t.Hull) {
    DebugLog("Trailer \"%s\": no %s\n", name, coupling ? "hull" : "coupling point");
    FreeModel(t.Model, true);
    t.Model = -1;
    return false;
  }
  BindCollisionGroupsToModel(t.Hull, model);
  // The table ties the hull to the model's slot, which is why FreeTrailerType deletes the second
  // hull itself but not this one.
  ModelHullTable[t.Model] = t.Hull;
  if (t.HasSecondHull) {
    std::snprintf(path, sizeof path, "Haenger\\%s\\%s_colli2.cpo", name, name);
    t.SecondHull = LoadCollisionCpo(path);
    if (!t.SecondHull) t.HasSecondHull = 0;
  }
  t.LowModel = LoadTrailerModel(name, "_low", textures, false);
  t.MediumModel = LoadTrailerModel(name, "_med", textures, false);
  LoadCarDamageTextures(t.Model, textures, false);
  // From the coupling point back to the rear of the box, in model units: a coupling at 3 and a box
  // ending at -30 give (3 + 3) * 10 = 60.
  t.Length = (t.CouplingPoint[2] - model->BoxMin[2] * 0.1f) * 10.0f;
  t.WheelModel = LoadTrailerModel(name, "_r", textures, false);
  if (t.WheelModel < 0) t.WheelModel = LoadTrailerModel(name, "_r_l", textures, false);
  t.WheelCount = 0;
  if (const MoxModel* wheel = ModelAt(t.WheelModel)) {
    for (int32_t k = 0; k < model->MarkerCount && t.WheelCount < kTrailerWheelSlots; ++k) {
      const MoxMarker& m = model->Markers[k];
      // Markers off the positive side are skipped because each one that counts makes a mirrored
      // pair. Even wheel numbers therefore lie on the negative side.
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
  t.ShadowTexture = LoadTexture("Shadow.tga", textures, nullptr);
  if (!t.ShadowTexture && GlobalTextures[kTexCarShadow]) {
    t.ShadowTexture = GlobalTextures[kTexCarShadow];
    // The global texture is shared, so the type takes its own reference; FreeTrailerType can then
    // release the shadow texture without knowing where it came from.
    t.ShadowTexture->AddRef();
  }
  return true;
}

// The towing body's hitch and the trailer's coupling point in the world,
// body units.
Vec3 WorldPoint(const RigidBody& b, const float* local) {
  return b.position + MulRow(Vec3{local[0], local[1], local[2]}, b.rotation);
}
}  // namespace

// LoadTrailerType, CreateTrailer and FreeAllTrailers call this themselves, so none of them needs a
// set-up call first. The flag matters: running the loops again would mark trailers in use as free
// and lose their types' model numbers.
void InitTrailerArray() {
  if (g_TrailersInitialised) return;
  for (Haenger& t : TrailerArray) {
    t.Free = 1;
    t.Type = -1;
  }
  for (TrailerType& t : TrailerTypeArray) t.Model = t.MediumModel = t.LowModel = t.WheelModel = -1;
  g_TrailersInitialised = true;
}

void FreeTrailerArray() {
  if (!g_TrailersInitialised) return;
  FreeAllTrailers();
  g_TrailersInitialised = false;
}

// The first unused slot decides: if its files fail to load, the result is -1 at once and the slot
// is left cleared for the next call.
int32_t LoadTrailerType(const char* name) {
  InitTrailerArray();
  for (int32_t i = 0; i < kTrailerSlots; ++i) {
    TrailerType& t = TrailerTypeArray[i];
    if (t.Used) continue;
    ClearTrailerType(t);
    if (!LoadTrailerFiles(t, name)) {
      ClearTrailerType(t);
      return -1;
    }
    t.Used = 1;
    return i;
  }
  DebugLog("Trailer \"%s\": every trailer type slot is taken\n", name);
  return -1;
}

// Returns the trailer's slot, or -1 for a bad type number, no towing body or a full array. The
// hitch is three floats in the towing body's frame and is read without a null check.
int32_t CreateTrailer(int32_t type, RigidBody* towingBody, const float* hitch) {
  InitTrailerArray();
  if (type < 0 || type >= kTrailerSlots || !towingBody) return -1;
  for (int32_t i = 0; i < kTrailerSlots; ++i) {
    Haenger& t = TrailerArray[i];
    if (!t.Free) continue;
    t.Free = 0;
    CoupleTrailer(&t, type, towingBody, hitch);
    return i;
  }
  return -1;
}

// The world, the joint and the deform history all keep addresses inside the Haenger, so it must
// not move in memory until it is freed. The body gets its shapes, wheels and probes before it is
// added to the world.
void CoupleTrailer(Haenger* trailer, int32_t type, RigidBody* towingBody, const float* hitch) {
  if (!trailer || type < 0 || type >= kTrailerSlots || !towingBody) return;
  Haenger& t = *trailer;
  const TrailerType& tt = TrailerTypeArray[type];
  t.Type = type;
  t.TowingBody = towingBody;
  t.CouplingActive = 0;
  t.DeformLock = 0.0f;
  t.Brake = 0.0f;
  t.HullVariant = 0;
  t.GraceTime = t.FlameTimer = t.SmokeTimer = t.BurnTime = 0.0f;
  t.DrawRange = 4000.0f;
  t.WaterLevel = -5000.0f;
  t.SplashClock = 0.0f;
  t.DrawFlag = 0;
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
    // A cap, not a fixed height: a centre of mass below 0.2 stays, a higher one is lowered, which
    // makes the trailer harder to tip over.
    t.Body.localCom.y = std::min(t.Body.localCom.y, 0.2f);
  }
  // The wheels of the type.
  t.WheelCount = std::clamp(tt.WheelCount, 0, kTrailerWheelSlots);
  // Each spring gets its wheel's share of the weight per unit of travel: mass 400, Gravity 10 and
  // two wheels give 2000, and a damper of 1000. This uses the full mass; the halving for a single
  // axle comes further down.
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
  // The ground probes at the box's corners, from the highest wheel top
  // down past the lowest wheel bottom.
  float top = 0.0f, bottom = 0.0f;
  for (int32_t w = 0; w < t.WheelCount; ++w) {
    const float y = t.Wheels[w].mountPoint.y, r = t.Wheels[w].radius;
    top = w == 0 ? y + 0.2f + r : std::max(top, y + 0.2f + r);
    bottom = w == 0 ? y - 0.2f - r : std::min(bottom, y - 0.2f - r);
  }
  // These are the unit factor 0.1 with the corners drawn in toward the origin, to 85 percent
  // across and 75 percent along.
  const float xs[2] = {tt.BoxMin[0] * 0.085f, tt.BoxMax[0] * 0.085f};
  const float zs[2] = {tt.BoxMax[2] * 0.075f, tt.BoxMin[2] * 0.075f};
  for (int k = 0; k < 4; ++k) {
    t.Probes[k] = PhysProbe{};
    t.Probes[k].start = Vec3{xs[k & 1], top, zs[k >> 1]};
    t.Probes[k].direction = Vec3{0.0f, -1.0f, 0.0f};
    // The extra 1 carries the probe past the lowest wheel bottom: mounts at height 0 with radius
    // 0.3 give top 0.5, bottom -0.5 and length 2.
    t.Probes[k].length = top - bottom + 1.0f;
  }
  t.Body.probeCount = 4;
  t.Body.probes = t.Probes;
  // A trailer on one axle rests half on its towing vehicle.
  if (t.WheelCount <= 2) t.Body.SetMass(t.Body.mass * 0.5f);
  // A fifth of the box's front face in body units: 25 high and 20 wide gives 2.5 * 2 * 0.2 = 1.
  t.AreaValue = (tt.BoxMax[1] - tt.BoxMin[1]) * 0.1f * (tt.BoxMax[0] - tt.BoxMin[0]) * 0.1f * 0.2f;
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
}

// Besides placing the trailer, this switches the joint back on, so it also undoes UncoupleTrailer.
// The angle is in radians against the towing body's heading.
void SyncTrailerToCar(Haenger* trailer, float angle) {
  if (!trailer || !trailer->TowingBody) return;
  const RigidBody& car = *trailer->TowingBody;
  RigidBody& b = trailer->Body;
  trailer->Angle = angle;
  trailer->CouplingActive = 1;
  if (trailer->Coupling) trailer->Coupling->active = 1;
  b.collisionMask = 127;
  b.triggerFlag = 0;
  // With the towing body's velocities the trailer starts out moving along, instead of being pulled
  // up to speed through the joint.
  b.linearVelocity = car.linearVelocity;
  b.angularVelocity = car.angularVelocity;
  // The towing orientation turned about its up axis.
  const Quat turn = QuatFromRotationVector(Vec3{0.0f, angle, 0.0f});
  b.orientation = QuatMulNormalized(turn, car.orientation);
  // The position below needs the new rotation, so the matrices are brought up to date here, and
  // once more after the position has changed.
  b.UpdateMatrices();
  // The coupling point onto the hitch.
  const float* coupling = trailer->Type >= 0 && trailer->Type < kTrailerSlots
                              ? TrailerTypeArray[trailer->Type].CouplingPoint
                              : nullptr;
  const float none[3] = {0, 0, 0};
  // The hitch in the world less the turned coupling point: with an unrotated car at the origin, a
  // hitch at z = -2 and a coupling point at z = 3, the trailer's origin lands at z = -5.
  b.position = WorldPoint(car, trailer->HitchPoint) -
               MulRow(Vec3{(coupling ? coupling : none)[0], (coupling ? coupling : none)[1],
                           (coupling ? coupling : none)[2]},
                      b.rotation);
  b.UpdateMatrices();
  // Its shade starts afresh where it now stands.
  if (const MoxModel* m = TrailerModel(*trailer)) {
    const Vec3 p = b.position * 10.0f + Row(b.rotation, 1) * ((m->BoxMin[1] + m->BoxMax[1]) * 0.5f);
    trailer->InShadow = IsPointInShadow(p.x, p.y, p.z) ? 1 : 0;
    // Set outright, so a trailer that has just been moved does not fade over from the shade of its
    // old place.
    trailer->ShadeLevel = float(trailer->InShadow);
  }
  for (int32_t w = 0; w < trailer->WheelCount && w < kTrailerWheelSlots; ++w)
    UpdatePhysWheel(&trailer->Wheels[w], &b, 0.0f);
}

void FreeTrailer(int32_t index) {
  if (index < 0 || index >= kTrailerSlots || TrailerArray[index].Free) return;
  Haenger& t = TrailerArray[index];
  // Joint and body leave the world before the type goes, because the body's shapes point to the
  // type's hull.
  ReleaseCoupling(t);
  if (CurrentPhysicsWorld) CurrentPhysicsWorld->RemoveBody(&t.Body);
  FreeDeformHistory(&t.Deform);
  FreeTrailerType(t.Type);
  t.Free = 1;
  t.Type = -1;
  t.TowingBody = nullptr;
  t.CouplingActive = 0;
}

// The joint stays allocated and TowingBody is kept, so CarTrailer still finds the trailer and
// SyncTrailerToCar can couple it again.
void UncoupleTrailer(Haenger* trailer) {
  if (!trailer) return;
  trailer->CouplingActive = 0;
  if (trailer->Coupling) trailer->Coupling->active = 0;
}

void SetBodyColliVariant(Haenger* trailer, int32_t variant) {
  if (!trailer || trailer->Type < 0 || trailer->Type >= kTrailerSlots) return;
  const uint8_t v = uint8_t(variant != 0);
  if (trailer->HullVariant == v) return;
  trailer->HullVariant = v;
  const TrailerType& tt = TrailerTypeArray[trailer->Type];
  if (!tt.HasSecondHull || !tt.SecondHull || !tt.Hull) return;
  RigidBody& b = trailer->Body;
  b.shapes = v ? tt.SecondHull : tt.Hull;
  b.SetMassFromShapes(100.0f, 1.0f);
  // The centre of mass stays the first hull's.
  RigidBody first;
  // A scratch body, never added to the world, measures the first hull's centre of mass; the 0.2
  // cap of CoupleTrailer is then applied again.
  first.Init();
  first.shapes = tt.Hull;
  first.SetMassFromShapes(100.0f, 1.0f);
  b.localCom = first.localCom;
  b.localCom.y = std::min(b.localCom.y, 0.2f);
  b.UpdateMatrices();
  // The world's instances of the body's shapes follow the new hull.
  if (b.worldSlot >= 0) b.UpdateShapeInstances();
  // The mass was just computed from the other hull, so the springs must follow it. They get twice
  // the weight share here.
  const float spring = trailer->WheelCount > 0 ? 2.0f * Gravity * b.mass / float(trailer->WheelCount) : 0.0f;
  for (int32_t w = 0; w < trailer->WheelCount && w < kTrailerWheelSlots; ++w) {
    trailer->Wheels[w].springRate = spring;
    trailer->Wheels[w].damperRate = spring * 0.5f;
  }
  PartStateBlock& parts = trailer->Parts;
  // Parts of kind 6 go with the hull. Returning to the first hull has to set them to 0, or
  // UpdateTrailers would find them above 0.003 and bring the second one straight back.
  for (int32_t k = 0; k < std::clamp(parts.PartCount, 0, kPartStateSlots); ++k)
    if (parts.PartStates[k].Kind == 6) parts.PartStates[k].Loosening = v ? 50.0f : 0.0f;
}

// The rear end measured from the towing body's origin with the trailer in line, in model units: a
// hitch at -2 and a length of 60 give -20 - 60 = -80. Without a valid type the hitch alone counts.
float TrailerRearExtent(const Haenger& trailer) {
  const float length =
      trailer.Type >= 0 && trailer.Type < kTrailerSlots ? TrailerTypeArray[trailer.Type].Length : 0.0f;
  return trailer.HitchPoint[2] * 10.0f - length;
}

void FreeTrailerType(int32_t type) {
  if (type < 0 || type >= kTrailerSlots) return;
  TrailerType& t = TrailerTypeArray[type];
  if (t.ShadowTexture) ReleaseTexture(t.ShadowTexture);
  // The main model's slot holds the first hull.
  if (t.Model >= 0) FreeModel(t.Model, true);
  if (t.MediumModel >= 0) FreeModel(t.MediumModel, false);
  if (t.LowModel >= 0) FreeModel(t.LowModel, false);
  if (t.WheelModel >= 0) FreeModel(t.WheelModel, false);
  delete t.SecondHull;
  ClearTrailerType(t);
}

// Two passes, because the bodies must be out of the world before the hulls they point to are
// freed. The second pass also clears types that were loaded but never given a trailer.
void FreeAllTrailers() {
  InitTrailerArray();
  for (Haenger& t : TrailerArray) {
    if (!t.Free && CurrentPhysicsWorld) CurrentPhysicsWorld->RemoveBody(&t.Body);
    ReleaseCoupling(t);
    FreeDeformHistory(&t.Deform);
    t.Free = 1;
    t.Type = -1;
    t.TowingBody = nullptr;
    t.CouplingActive = 0;
  }
  for (int32_t i = 0; i < kTrailerSlots; ++i) FreeTrailerType(i);
}

namespace {

// Five draws of the shared generator.
struct Draws {
  float u[5];
  // Drawing all five up front, in array order, fixes the sequence taken from the generator,
  // whatever order the expressions below use them in.
  Draws() {
    for (float& v : u) v = RandomFloat();
  }
};

void UpdateTrailerFire(Haenger& t) {
  const float dt = FrameTime;
  MoxModel* model = TrailerModel(t);
  const RigidBody& b = t.Body;
  // Emitters along the trailer, one for every 4 units of its length (at
  // least one), centred on the body.
  const float length = std::max(-TrailerRearExtent(t) * 0.1f, 0.0f);
  // Rounding is toward zero: a length of 9 gives 2 emitters, which with a spacing of -45 sit 22.5
  // before and behind the centre. A length of 3 gives 0, raised to 1.
  const int32_t emitters = std::max(1, -(int32_t(-length) / 4));
  const Vec3 side = Row(b.rotation, 0), forward = Row(b.rotation, 2), centre = b.position * 10.0f;
  const float spacing = (length / float(emitters)) * -10.0f;
  // Stays 0 until the last four seconds and then climbs to 1, thinning the fire: with 1 s left it
  // is 0.75, and flames come every 0.1625 s instead of every 0.05 s.
  const float dying = t.BurnTime < 4.0f ? 1.0f - t.BurnTime * 0.25f : 0.0f;
  auto emitter = [&](int32_t e) { return centre + forward * (spacing * (float(e) - (emitters - 1) * 0.5f)); };
  t.FlameTimer -= dt;
  // The loop catches up after a long step: from 0, a step of 0.12 gives three bursts and leaves
  // 0.03 on the timer, so the rate does not hang on the frame rate.
  while (t.FlameTimer < 0.0f) {
    t.FlameTimer += 0.05f + dying * 0.15f;
    for (int32_t e = 0; e < emitters; ++e) {
      const Draws d;
      const float m = 2.0f * d.u[0] - 1.0f, o = 2.0f * d.u[2] - 1.0f, size = 5.0f * d.u[3] + 10.0f;
      const Vec3 at = emitter(e) + Vec3{0.0f, 15.0f - 0.666f * size, 0.0f} + (side * m + forward * o) * 5.0f;
      const Vec3 v = side * m + forward * o + Vec3{0.0f, -0.5f * d.u[1], 0.0f};
      const float pos[3] = {at.x, at.y, at.z}, vel[3] = {v.x, v.y, v.z};
      SpawnParticle(pos, vel, size, 0.0f, 0.5f * d.u[4] + 1.0f, 0xFFA020, kParticleFire);
    }
  }
  t.SmokeTimer -= dt;
  while (t.SmokeTimer < 0.0f) {
    t.SmokeTimer += 0.15f + dying * 0.35f;
    for (int32_t e = 0; e < emitters; ++e) {
      const Draws d;
      const float a = 2.0f * d.u[0] - 1.0f, c = 2.0f * d.u[2] - 1.0f;
      const Vec3 at = emitter(e) + Vec3{0.0f, 20.0f, 0.0f} + (side * a + forward * c) * 10.0f;
      const Vec3 v = side * (2.0f * a) + forward * (2.0f * c) + Vec3{0.0f, 4.0f * d.u[1] + 2.0f, 0.0f};
      const float pos[3] = {at.x, at.y, at.z}, vel[3] = {v.x, v.y, v.z};
      SpawnParticle(pos, vel, 10.0f * d.u[3] + 5.0f, 2.0f, 4.5f * d.u[4] + 0.5f, 0x101010, kParticleSmoke);
    }
  }
  // The trailer blackens.
  if (model && model->DirtAmount < 0.3f) model->DirtAmount = std::min(model->DirtAmount + 0.5f * dt, 1.0f);
  // Counted down here and not in UpdateTrailers, so a trailer whose body is disabled keeps its
  // remaining burn time.
  t.BurnTime -= dt;
}

}  // namespace

void UpdateTrailers() {
  for (int32_t i = 0; i < kTrailerSlots; ++i) {
    Haenger& t = TrailerArray[i];
    if (t.Free || t.Type < 0 || t.Type >= kTrailerSlots) continue;
    const TrailerType& tt = TrailerTypeArray[t.Type];
    // 1. Brakes: the share of the trailer's weight its wheels may stop.
    const int32_t n = std::clamp(t.WheelCount, 0, kTrailerWheelSlots);
    // Mass 800, Gravity 10, four wheels of radius 0.3 and Brake 0.5 give 0.3 * (2000 * 0.5) = 300
    // per wheel. Without wheels the loop does not run, and with it the division by n.
    for (int32_t w = 0; w < n; ++w)
      t.Wheels[w].brakeTorque = t.Wheels[w].radius * (t.Body.mass * Gravity / float(n) * t.Brake);
    // 2. The first real damage swaps in the second hull for good.
    if (tt.HasSecondHull && t.HullVariant == 0) {
      bool loose = false;
      for (int32_t k = 0; k < std::clamp(t.Parts.PartCount, 0, kPartStateSlots); ++k)
        loose = loose || t.Parts.PartStates[k].Loosening >= 0.003f;
      if (loose) SetBodyColliVariant(&t, 1);
    }
    // 3.
    UpdateBreakableParts(&t.Parts, FrameTime, 0.0f, t.WaterLevel);
    // 4.
    if (t.Body.enabled && t.BurnTime > 0.0f) UpdateTrailerFire(t);
  }
}

// The time replaces what was left instead of adding to it, so 0 puts a fire out.
void SetTrailerFire(int32_t trailer, float seconds) {
  if (trailer < 0 || trailer >= kTrailerSlots || TrailerArray[trailer].Free) return;
  TrailerArray[trailer].BurnTime = seconds;
}

void UpdateTrailerShading() {
  const float dt = FrameTime;
  for (Haenger& t : TrailerArray) {
    const MoxModel* m = TrailerModel(t);
    if (t.Free || !t.DrawFlag || !m) continue;
    const Vec3 p = t.Body.position * 10.0f + Row(t.Body.rotation, 1) * ((m->BoxMin[1] + m->BoxMax[1]) * 0.5f);
    t.InShadow = IsPointInShadow(p.x, p.y, p.z) ? 1 : 0;
    // A full change takes 0.6 s at standstill and 0.2 s from speed 4.4 up, since a fast trailer
    // crosses shadow edges sooner. The 0.4 cap keeps the divisor above 0.
    const float rate = dt / (0.6f - std::min(Length(t.Body.linearVelocity) / 11.0f, 0.4f));
    t.ShadeLevel = t.InShadow ? std::min(t.ShadeLevel + rate, 1.0f) : std::max(t.ShadeLevel - rate, 0.0f);
  }
}

int32_t TrailerDetailLevel(const Haenger& t, float distanceSq) {
  if (t.Type < 0 || t.Type >= kTrailerSlots) return 0;
  const TrailerType& tt = TrailerTypeArray[t.Type];
  // The distances are squared, so this is 250. An uncoupled trailer keeps the main model at any
  // range.
  if (distanceSq <= 62500.0f || !t.CouplingActive) return 0;
  const MoxModel* m = ModelAt(tt.Model);
  bool loose = false;
  for (int32_t k = 0; k < std::clamp(t.Parts.PartCount, 0, kPartStateSlots); ++k)
    loose = loose || t.Parts.PartStates[k].Loosening > 0.0f;
  int32_t level;
  // An intact, clean trailer takes the medium model up to 1000 and the low one beyond. With a
  // loose part or dirt the main model stays until 1500.
  if (!loose && m && m->DirtAmount < 0.01f)
    level = distanceSq <= 1000000.0f ? 1 : 2;
  else
    level = distanceSq > 2250000.0f && tt.LowModel >= 0 ? 2 : 0;
  // A missing level steps down to the next one.
  if (level == 2 && !ModelAt(tt.LowModel)) level = 1;
  // Tested after the low model, so a type with neither file falls from 2 through 1 to 0.
  if (level == 1 && !ModelAt(tt.MediumModel)) level = 0;
  return level;
}

Haenger* TrailerInSlot(int32_t index) {
  return index >= 0 && index < kTrailerSlots && !TrailerArray[index].Free ? &TrailerArray[index] : nullptr;
}

// The index alone is not enough: its slot may since have gone to another vehicle's trailer, so the
// towing body has to match as well.
Haenger* CarTrailer(const AutoStruct& car) {
  Haenger* t = TrailerInSlot(car.Identity.TrailerIndex);
  return t && t->TowingBody == static_cast<const RigidBody*>(&car.Body) ? t : nullptr;
}

MoxModel* TrailerModel(const Haenger& trailer) {
  if (trailer.Type < 0 || trailer.Type >= kTrailerSlots) return nullptr;
  return ModelAt(TrailerTypeArray[trailer.Type].Model);
}
