#include "cars/car_damage.h"

#include <algorithm>
#include <cmath>

#include "audio/mixer.h"
#include "audio/volumes.h"
#include "cars/damage_tunables.h"
#include "cars/deform.h"
#include "frame/random.h"
#include "frame/settings.h"
#include "physics/collision/contact.h"
#include "state/car_record.h"
#include "state/engine_frame.h"
#include "state/race_info.h"
#include "world/props.h"

CollisionSamplesRecord CollisionSamples;
DamageHooks g_DamageHooks;

namespace {

// Race mode of the destroy race and its damage factor for the AI cars the
// players hit.
constexpr int32_t kRaceDestroy = 13;
constexpr float kDestroyDamageFactor = 5.0f;

inline AutoStruct* CarOf(RigidBody* b) {
  return b && b->ownerKind == kOwnerCar ? static_cast<CarPhysic*>(b)->Car : nullptr;
}
inline int32_t KindOf(const RigidBody* b) {
  return b ? b->ownerKind : kOwnerLevel;
}
inline bool AiDriven(const AutoStruct* car) {
  return (car->Flags & CF_Computer) != 0;
}

// Starts a collision sound at the contact point (body units) when two voices
// are free.
void CollisionSound(int32_t sample, const Vec3& at, float volume, float refDistance) {
  if (sample < 0 || FreeVoiceCount() < 2) return;
  const int32_t voice = PlaySample(sample, 0, kVoicePositional);
  if (voice < 0) return;
  SetVoicePosition(voice, at.x * 10.0f, at.y * 10.0f, at.z * 10.0f);
  SetVoiceRefDistance(voice, refDistance);
  SetVoicePitch(voice, 0.9f + 0.002f * float(RandomInt() % 100));
  SetVoiceVolume(voice, volume * EffectsVolume);
}

// Vehicle against vehicle: light below 12, heavy from 12; nothing up to 0.6.
void VehicleSound(const ContactReport& r, float impact) {
  if (!(impact > 0.6f)) return;
  const int32_t variant = int32_t((uint32_t(RandomInt()) >> 12) % 3);
  const int32_t sample =
      impact < 12.0f ? CollisionSamples.CarLight[variant] : CollisionSamples.CarHeavy[variant];
  CollisionSound(sample, r.point, std::min(impact / 30.0f, 1.0f) * SampleVolumes.KollAutoAuto, 30.0f);
}

float ClosingSpeed(const ContactReport& r) {
  return -Dot(r.velocityChange, r.normal);
}

void OnCarWallContact(const ContactReport& r, AutoStruct* car) {
  const float c = ClosingSpeed(r);
  if (car->State.Speed > 7.0f) {
    if (!(c > 1.0f)) return;
    car->Contacts.WallImpactSum += c;
  }
  if (!(c > 1.0f)) return;
  const float v = std::sqrt(std::min((c - 0.5f) / 30.0f, 1.0f));
  CollisionSound(c < 16.0f ? CollisionSamples.StoneLight : CollisionSamples.StoneHeavy, r.point,
                 v * SampleVolumes.KollAutoLandschaft, 30.0f);
}

void OnCarCarContact(const ContactReport& r, AutoStruct* a, AutoStruct* b) {
  const float c = ClosingSpeed(r);
  const float impact = std::fabs(c);
  if (c > 0.6f && g_DamageHooks.rateCarCollision)
    g_DamageHooks.rateCarCollision(b, a, a->Body.linearVelocity, b->Body.linearVelocity, c);
  VehicleSound(r, impact);
}

void OnCarTrafficContact(const ContactReport& r, RigidBody* traffic, AutoStruct* car) {
  const float c = ClosingSpeed(r);
  if (c > 1.0f && car->State.Speed > 7.0f) car->Contacts.TrafficImpactSum += c;
  if (c / 50.0f > 0.2f) {
    CarTrafficHit& hit = car->Contacts.TrafficHit;
    if (hit.Count == 0) {
      hit.Count = 1;
      hit.Sum = int32_t(std::floor(4.0f * c));
      hit.TrafficCar = traffic;
      hit.Pos[0] = traffic->position.x * 10.0f, hit.Pos[1] = traffic->position.y * 10.0f;
      hit.Pos[2] = traffic->position.z * 10.0f;
      hit.Time = ReplayRecordClock;
      hit.Timer = -1.0f;
    } else {
      hit.Count += 1;
      hit.Sum += int32_t(std::floor(4.0f * c));
    }
  }
  VehicleSound(r, std::fabs(c));
}

void OnCarTrailerContact(AutoStruct* car, RigidBody* trailer, const ContactReport& r) {
  const float c = ClosingSpeed(r);
  if (c > 1.0f && car->State.Speed > 7.0f) car->Contacts.TrafficImpactSum += c;
  (void)trailer;
  VehicleSound(r, std::fabs(c));
}

void SideImpact(RigidBody* body, RigidBody* other, const ContactReport& r, const Vec3& dv) {
  AutoStruct* car = CarOf(body);
  if (!car) return;
  (void)other;
  if (car->Flags & (CF_Finished | CF_StartHold)) return;
  DeformImpact im;
  im.Point = r.point * 10.0f - body->position * 10.0f;
  im.VelocityChange = dv;
  im.Normal = r.normal;
  im.Slide = r.approachVelocity - r.normal * Dot(r.approachVelocity, r.normal);
  DamageFromDeformation(im, car);
}

void AddWear(WearRecord& w, float amount) {
  if (std::isfinite(amount)) w.Value += amount;
}

}  // namespace

bool SpawnLoosePart(int32_t model, int32_t node, const float* pos, const float* rot, const float* vel,
                    const float* spin, float waterLevel, float* mass) {
  for (int k = 0; k < 9; ++k)
    if (!std::isfinite(rot[k])) return false;
  for (int k = 0; k < 3; ++k)
    if (!std::isfinite(pos[k]) || !std::isfinite(vel[k]) || !std::isfinite(spin[k])) return false;
  Mat3 orientation;
  std::copy(rot, rot + 9, orientation.m);
  SinglePylon* p = SpawnPylon(-1, model, node, pos[0], pos[1], pos[2], orientation, 1.0f);
  if (!p) return false;
  p->linearVelocity = Vec3{vel[0], vel[1], vel[2]};
  // The prop keeps its spin in its own frame with x and y negated.
  const Vec3 local = MulRow(Vec3{spin[0], spin[1], spin[2]}, orientation);
  p->angularVelocity = Vec3{-local.x, -local.y, local.z};
  p->waterHeight = waterLevel;
  PropStateToBody(p);
  if (mass) *mass = p->GetMass();
  return true;
}

int32_t GetContactKind(int32_t kind, const RigidBody* body) {
  switch (kind) {
    case kOwnerCar: {
      const AutoStruct* car =
          body && body->ownerKind == kOwnerCar ? static_cast<const CarPhysic*>(body)->Car : nullptr;
      return car && AiDriven(car) ? 3 : 1;
    }
    case kOwnerTrafficCar:
      return 1;
    case kOwnerProp:
      return 4;
    case kOwnerTrailer:
      return 5;
    case 6:
      return 6;
    default:
      return 0;
  }
}

void FlipContact(ContactReport* r) {
  r->impulse = -r->impulse;
  r->velocityChange = -r->velocityChange;
  r->normal = -r->normal;
  r->approachVelocity = -r->approachVelocity;
}

void OnBodyContact(ContactReport* r) {
  RigidBody* a = r->bodyA;
  RigidBody* b = r->bodyB;
  if (!a) return;
  const int32_t ka = KindOf(a), kb = KindOf(b);
  AutoStruct* carA = CarOf(a);
  AutoStruct* carB = CarOf(b);
  for (AutoStruct* car : {carA, carB}) {
    if (!car) continue;
    const int32_t other = car == carA ? kb : ka;
    if (other == kOwnerLevel)
      car->Contacts.TimeSinceWallContact = 0.0f;
    else
      car->Contacts.TimeSinceBodyContact = 0.0f;
    car->Wear.TouchedSinceWear = 1;
  }
  const float v = std::fabs(Dot(r->velocityChange, r->normal));
  if (g_DamageHooks.onTrafficEvent) {
    if (ka == kOwnerTrafficCar) g_DamageHooks.onTrafficEvent(a, 5, v, GetContactKind(kb, b));
    if (kb == kOwnerTrafficCar) g_DamageHooks.onTrafficEvent(b, 5, v, GetContactKind(ka, a));
  }
  if (ka == kOwnerTrafficCar && kb == kOwnerTrafficCar) {
    const auto react = g_DamageHooks.trafficReactionTime;
    const float ra = react ? react(a) : 0.0f, rb = react ? react(b) : 0.0f;
    if (!(ra > 0.0f) && !(rb > 0.0f)) return;
  }
  if (carA && carB) {
    for (AutoStruct* car : {carA, carB}) {
      AutoStruct* other = car == carA ? carB : carA;
      if (!AiDriven(other)) {
        car->Contacts.TimeSinceHumanContact = 0.0f;
        if (!(car->Flags & CF_Out)) car->Contacts.HumanContactFlag = 1.0f;
      }
    }
    if (LengthSq(r->velocityChange) > 49.0f) carA->Contacts.HardHitTimer = carB->Contacts.HardHitTimer = 1.0f;
  }
  for (AutoStruct* car : {carA, carB}) {
    if (!car) continue;
    RigidBody& body = car->Body;
    const float ahead = Dot(r->point - body.position, Row(body.rotation, 2));
    const float add = 2.0f * FrameTime;
    (ahead > 0.0f ? car->Contacts.FrontContactTime : car->Contacts.RearContactTime) += add;
    car->Contacts.ContactTime += add;
  }

  ApplyImpactDamage(r);

  if (ka == kOwnerProp || kb == kOwnerProp) return;  // props bring their own handling
  if (kb == kOwnerLevel) {
    if (carA) OnCarWallContact(*r, carA);
    return;
  }
  if (carA && kb == kOwnerTrafficCar) {
    OnCarTrafficContact(*r, b, carA);
  } else if (ka == kOwnerTrafficCar && carB) {
    FlipContact(r);
    OnCarTrafficContact(*r, a, carB);
  } else if (ka == kOwnerTrafficCar && kb == kOwnerTrafficCar) {
    if (!RaceInfo.SplitScreen) VehicleSound(*r, v);
  } else if (carA && carB) {
    carA->Flags |= 0x4000u;
    carB->Flags |= 0x4000u;
    OnCarCarContact(*r, carA, carB);
  } else if (carA && kb == kOwnerTrailer) {
    OnCarTrailerContact(carA, b, *r);
  } else if (ka == kOwnerTrailer && carB) {
    FlipContact(r);
    OnCarTrailerContact(carB, a, *r);
  }
}

void ApplyImpactDamage(ContactReport* r) {
  RigidBody* a = r->bodyA;
  RigidBody* b = r->bodyB;
  AutoStruct* carA = CarOf(a);
  AutoStruct* carB = CarOf(b);
  float fa = 1.0f, fb = 1.0f;
  if (carA && carB && RaceType == kRaceDestroy) {
    if (AiDriven(carA) && !AiDriven(carB)) fa = kDestroyDamageFactor;
    if (AiDriven(carB) && !AiDriven(carA)) fb = kDestroyDamageFactor;
  }
  if (carA && a->mass > 0.0f) SideImpact(a, b, *r, r->impulse * (10.0f / a->mass * fa));
  if (carB && b->mass > 0.0f) {
    // Side B reads the report from its own side.
    ContactReport rb = *r;
    rb.normal = -r->normal;
    rb.approachVelocity = -r->approachVelocity;
    SideImpact(b, a, rb, -(r->impulse * (10.0f / b->mass * fb)));
  }
}

void DamageFromDeformation(const DeformImpact& impact, AutoStruct* car) {
  const float a = DeformMeshAtImpact(impact, &car->Deform);
  const float b = std::clamp(std::sqrt(std::max(a, 0.0f)) * 0.04f - 0.1f, 0.0f, 1.0f);
  car->Contacts.ImpactDamageSum += b;
  car->Contacts.LargestDeformation = std::max(car->Contacts.LargestDeformation, a);
  const RigidBody& body = car->Body;
  const DamageTunablesRecord& t = DamageTunables;
  if (GameSwitches.DamageOn && a > 40.0f) {
    const float d = (a - 40.0f) * 0.0125f;
    const Vec3 n = NormalizeSafe(impact.VelocityChange);
    WearRecord* w = car->Wear.Components;
    AddWear(w[kWearHull], t.CrashHull * d);
    AddWear(w[kWearBrakes], t.CrashBrake * d);
    const float s = std::fabs(Dot(n, Row(body.rotation, 2))) * d;
    AddWear(w[kWearEngine], t.CrashMotor * s);
    AddWear(w[kWearGearbox], t.CrashAnim * s);
    float u = std::fabs(Dot(n, Row(body.rotation, 1))) * d;
    if (car->Params->OffRoad) u *= t.ShockOffroad;
    AddWear(w[kWearChassis], t.CrashChass * u);
  }
  // Wheels come off the players' cars.
  if (AiDriven(car) || car->Script.NoWheelDetach) return;
  const Vec3 l = MulCol(body.rotation, impact.VelocityChange) * -0.36f;
  static const Vec3 kDir[kCarWheelSlots] = {
      {-0.707f, -1, 0.707f}, {0.707f, -1, 0.707f}, {-0.707f, -1, -0.707f},
      {0.707f, -1, -0.707f}, {-1, -1, 0},          {1, -1, 0}};
  const int32_t wheels = std::clamp(car->Models.WheelCount, 0, kCarWheelSlots);
  for (int32_t i = 0; i < wheels; ++i) {
    if (car->Wear.WheelDetached[i] || !(Dot(l, kDir[i]) >= 100.0f)) continue;
    const int32_t modelIndex = i < 4 ? i : i - 4;
    const int32_t model = car->Models.WheelModels[modelIndex];
    car->Wear.WheelDetached[i] = 1;
    car->Wheels[i].lost = 1;
    // A car without wheel models has nothing to throw.
    if (model < 0) continue;
    const PhysWheel& w = car->Wheels[i];
    const Vec3 pos = w.worldCentre * 10.0f;
    float rot[9];
    TransposeMatrix3(w.worldRotation.m, rot);
    if (i & 1)
      for (float& e : rot) e = -e;
    const float r1 = RandomFloat(), r2 = RandomFloat(), r3 = RandomFloat();
    const float vel[3] = {3.0f - 6.0f * r1 + 0.2f * (pos.x - car->Pos[0]),
                          6.0f * (1.0f + r2) + std::max(0.2f * (pos.y - car->Pos[1]), 0.0f),
                          3.0f - 6.0f * r3 + 0.2f * (pos.z - car->Pos[2])};
    const float spin[3] = {0, 0, 0};
    SpawnLoosePart(model, -1, &pos.x, rot, vel, spin, car->WaterLevel);
  }
}

void DamageFromImpactSpeed(AutoStruct* car, const Vec3& v) {
  if (!GameSwitches.DamageOn) return;
  const float len = Length(v);
  const float e = 2.0f * len;
  if (!(e > 40.0f)) return;
  const float d = (e - 40.0f) * 0.0125f;
  const DamageTunablesRecord& t = DamageTunables;
  WearRecord* w = car->Wear.Components;
  const RigidBody& body = car->Body;
  AddWear(w[kWearHull], t.CrashHull * d);
  AddWear(w[kWearBrakes], t.CrashBrake * d);
  const Vec3 n = v * (1.0f / len);
  const float s = std::fabs(Dot(n, Row(body.rotation, 2))) * d;
  AddWear(w[kWearEngine], std::min(t.CrashMotor * s, 30.0f));
  AddWear(w[kWearGearbox], t.CrashAnim * s);
  float u = std::fabs(Dot(n, Row(body.rotation, 1))) * d;
  if (car->Params->OffRoad) u *= t.ShockOffroad;
  AddWear(w[kWearChassis], t.CrashChass * u);
}
