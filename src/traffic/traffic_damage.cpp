/*
 * Turns hits, blasts and wheel impacts on traffic cars into dents, lost wheels, explosions, fire
 * and smoke. A hard hit or a blast sets FuseTime in the car's record; UpdateTrafficFuse counts it
 * down, and at zero marks the car Exploded, starts its BurnTime, takes its trailer along and hands
 * out the points. BurnTime and SmokeTime then tell UpdateTrafficFireAndSmoke what to emit.
 * Exploded and a running FuseTime both keep a second fuse from being lit, so a car blows up once
 * until SpawnTrafficCar resets it. The traffic manager hears of the damage through
 * TrafficCarEvent.
 */
#include "traffic/traffic_damage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "cars/breakable_parts.h"
#include "cars/car_damage.h"
#include "cars/car_tuning.h"
#include "cars/deform.h"
#include "cars/trailers.h"
#include "frame/random.h"
#include "render/models/mox_model.h"
#include "state/car_record.h"
#include "state/engine_frame.h"
#include "state/profile.h"
#include "state/race_info.h"
#include "state/traffic_car.h"
#include "traffic/traffic_car.h"
#include "traffic/traffic_load.h"
#include "traffic/traffic_main.h"
#include "world/effects/explosions.h"
#include "world/effects/particles.h"
#include "world/world_hooks.h"

// Starts far enough back that a hit at clock 0 can be noted: 0 is later than -60 + 30.
float TrafficHitNoteTime = -60.0f;

namespace {

constexpr float kTwoDegrees = 0.0349066f;
constexpr float kTenDegrees = 0.174533f;
constexpr uint32_t kMarkerFire = 16;

// The breakable parts' damage value: how loose the loosest part is.
float PartsDamage(const PartStateBlock& b) {
  float worst = 0.0f;
  for (int32_t i = 0; i < std::clamp(b.PartCount, 0, kPartStateSlots); ++i)
    worst = std::max(worst, b.PartStates[i].Loosening);
  return worst;
}

bool ValidRaceCar(int32_t car) {
  // Also turns away the -1 that HitBy holds when no race car is to blame.
  return car >= 0 && car < CarCount && car < kCarSlots;
}

// Five draws of the shared generator, each in 0..1.
struct Draws {
  float u[5];
  Draws() {
    // Drawing all five in a fixed order first keeps the random sequence independent of the order
    // in which the compiler evaluates the expressions that use them.
    for (float& v : u) v = RandomFloat();
  }
};

// The explosion at a world position 2 below `at`, in the frame `rows` (the
// explosion's orientation: a template vector v goes to rows . v).
void Explode(const Vec3& at, const float* rows, bool big) {
  const float p[3] = {at.x, at.y - 2.0f, at.z};
  if (big)
    AddBigExplosion(ExplosionTemplateMedium, p, rows, 8.0f, 0.0f);
  else
    AddExplosion(ExplosionTemplateSmall, p, rows, 5.0f, 0.0f);
}

// The trailer goes up with its car: its own explosion, fire, its parts off,
// the wrecked hull, uncoupled; its points join the car's.
void ExplodeTrailer(TrafficCar& car, Haenger& t, int32_t& points) {
  float rows[9];
  // The body's matrix is the transpose of the frame Explode expects. UpdateTrafficFuse can pass
  // the car's Rot as it is.
  TransposeMatrix3(t.Body.rotation.m, rows);
  // Only this trailer type gets the big explosion.
  const bool tanker =
      t.Type >= 0 && t.Type < kTrailerSlots && std::strcmp(TrailerTypeArray[t.Type].Name, "tankaufl") == 0;
  Explode(t.Body.position * 10.0f, rows, tanker);
  t.BurnTime = 10.0f + RandomFloat() * 5.0f;
  UpdateBreakableParts(&t.Parts, 0.0f, 105.0f, t.WaterLevel);
  SetBodyColliVariant(&t, 1);
  if (t.CouplingActive) {
    UncoupleTrailer(&t);
    TrafficCarEvent(car.OwnIndex, 3, 0.0f, 0);
  }
  // Zeroed after being added, so the trailer's points are paid once.
  points += t.PointsLeft;
  t.PointsLeft = 0;
}

// One wheel bent by its hit, or torn off when it is bent too far already:
// true when it came off.
bool BendOrTearWheel(PhysWheel& w, int32_t index, float mass, int32_t model, const Vec3& centre) {
  const float hit = -w.bumpStopImpulse;
  // The impulse is negative for a hit, so its sign was turned above. No hit, or a body without
  // mass, leaves the wheel alone.
  if (!(hit > 0.0f) || !(mass > 0.0f)) return false;
  // The bend in radians grows with the hit per mass and stops at ten degrees. A hit of 1.5 on a
  // mass of 1500 gives 0.1 - 0.035 = 0.065, about 3.7 degrees.
  float bend = std::min(hit / mass * 1000.0f * 0.1f - kTwoDegrees, kTenDegrees);
  if (w.worldRotation.m[1] >= 0.0f) bend = -bend;
  // The w of a unit quaternion is the cosine of half its angle, so 0.95 allows a turn of about 36
  // degrees in total. Bends add up in baseOrientation, and the first hit after that limit tears
  // the wheel off.
  if (w.baseOrientation.w > 0.95f) {
    const Quat spin = QuatFromRotationVector(Vec3{-w.spinAngle, 0.0f, 0.0f});
    const Quat turn = QuatFromRotationVector(Vec3{0.0f, 0.0f, bend});
    w.baseOrientation = QuatMulNormalized(w.baseOrientation, QuatMulNormalized(turn, spin));
    return false;
  }
  // Off it comes, as a loose prop; the +x side's wheels are mirrored.
  const Vec3 at = w.worldCentre * 10.0f;
  float rot[9];
  TransposeMatrix3(w.worldRotation.m, rot);
  // Odd wheels are turned half round about their second axis. Negating two columns, not one, keeps
  // the matrix a proper rotation.
  if (index & 1)
    for (int r = 0; r < 3; ++r) rot[r * 3] = -rot[r * 3], rot[r * 3 + 2] = -rot[r * 3 + 2];
  // The wheel flies away from the body's centre, faster the farther out it sat: 10 units give a
  // speed of 2. It never starts downward.
  Vec3 v = (at - centre) * 0.2f;
  v.y = std::max(v.y, 0.0f);
  const float pos[3] = {at.x, at.y, at.z}, vel[3] = {v.x, v.y, v.z}, spinNone[3] = {0, 0, 0};
  SpawnLoosePart(model, -1, pos, rot, vel, spinNone, kNoWaterLevel);
  w.lost = 1;
  return true;
}

}  // namespace

void TrafficCarEvent(int32_t ownIndex, int32_t kind, float value, int32_t extra) {
  if (TrafficInterface) TrafficInterface->OnCarEvent(ownIndex, kind, value, extra);
}

void ReportTrafficCarImpact(TrafficCar* car, const DeformImpact& impact) {
  // Cars far from the race cars and cars just placed take no dents.
  if (!car || !car->Near || car->PlacementGrace > 0.0f) return;
  const float strength = DeformMeshAtImpact(impact, &car->Deform);
  if (strength > 0.0f && car->Parts.PartCount > 0)
    TrafficCarEvent(car->OwnIndex, 7, PartsDamage(car->Parts), 0);
  // Dents of any strength report how loose the parts are; only a heavy one sets HeavyHit.
  if (strength > 1500.0f) {
    car->HeavyHit = 1;
    TrafficCarEvent(car->OwnIndex, 6, 0.0f, 0);
  }
}

void StartTrafficExplosionFuse(TrafficCar* car, float strength) {
  if (!car || car->Exploded || car->FuseTime > 0.0f) return;
  // Weaker hits leave 0.75 to 1.25 s before the blast, harder ones 0.1 s, and only the harder ones
  // go on to the note below.
  if (strength < 75.0f) {
    car->FuseTime = 0.75f + RandomFloat() * 0.5f;
    return;
  }
  car->FuseTime = 0.1f;
  // A hard hit on the traffic car a race car is marked with is noted for
  // that car at most every 30 s.
  if (!ValidRaceCar(car->HitBy)) return;
  CarTrafficHit& hit = CarArray[car->HitBy].Contacts.TrafficHit;
  // The 30 s gap is kept in one variable, so a note for one race car also holds back notes for the
  // others.
  if (hit.TrafficCar != car || !(ReplayRecordClock > TrafficHitNoteTime + 30.0f)) return;
  hit.Time = ReplayRecordClock;
  TrafficHitNoteTime = ReplayRecordClock;
}

void CheckTrafficBlastDamage(TrafficCar* car) {
  if (car->Exploded || car->FuseTime > 0.0f) return;
  if (!(car->explosionImpulseSum >= SWaveLvl * 1000.0f)) return;
  car->SmokeTime = 20.0f;
  car->FuseTime = 0.75f + RandomFloat() * 0.5f;
}

void UpdateTrafficFuse(TrafficCar* car) {
  // 1. to 3.
  if (!(car->FuseTime > 0.0f)) return;
  // A car that has almost stopped does not wait long: a fuse of 1.2 s drops to 0.5 s.
  if (car->Speed < 1.0f && car->FuseTime > 0.5f) car->FuseTime = 0.5f;
  car->FuseTime -= FrameTime;
  if (car->FuseTime > 0.0f) return;

  // 4. and 5.
  car->Exploded = 1;
  const bool hitter = ValidRaceCar(car->HitBy);
  // Only a human driver outside split screen with a loaded profile has the kill counted; the
  // points below have no such condition.
  if (hitter && !(CarArray[car->HitBy].Flags & CF_Computer) && !RaceInfo.SplitScreen && CurrentProfile)
    CurrentProfile->SetPlayerStat(kPlayerStatTrafficDestroyed,
                                  CurrentProfile->PlayerStat(kPlayerStatTrafficDestroyed) + 1);
  // Taken before the field is cleared. ExplodeTrailer adds the trailer's share to this local, so
  // the award at the end must come after it.
  int32_t points = car->PointsLeft;
  car->PointsLeft = 0;
  TrafficCarEvent(car->OwnIndex, 0, 0.0f, 0);

  // 6. and 7.
  Explode(car->Pos, car->Rot.m, false);
  car->BurnTime = 10.0f + RandomFloat() * 5.0f;
  car->HeavyHit = 1;
  UpdateBreakableParts(&car->Parts, 0.0f, 105.0f, car->WaterLevel);

  // 8. and 9.
  if (Haenger* t = TrafficCarTrailer(*car)) ExplodeTrailer(*car, *t, points);
  if (hitter && g_WorldHooks.addCarPoints) g_WorldHooks.addCarPoints(car->HitBy, points);
}

void UpdateTrafficWheelDamage(TrafficCar* car) {
  // 1.
  if (car->PlacementGrace > 0.0f) return;
  Haenger* trailer = TrafficCarTrailer(*car);
  // A trailer with more than two wheels exempts the car's own wheels too.
  if (trailer && trailer->WheelCount > 2) return;
  const TrafficType* type = CarTrafficType(*car);
  if (!type) return;
  // 2.
  for (int32_t i = 0; i < std::clamp(car->wheelCount, 0, kTrafficWheelSlots); ++i) {
    PhysWheel& w = car->Wheels[i];
    if (w.lost) continue;
    const int32_t model = i < 2 ? type->FrontWheelModel : type->RearWheelModel;
    if (BendOrTearWheel(w, i, car->mass, model, car->Pos)) TrafficCarEvent(car->OwnIndex, 1, 0.0f, i);
  }
  // 3.
  if (!trailer) return;
  const int32_t model = trailer->Type >= 0 ? TrailerTypeArray[trailer->Type].WheelModel : -1;
  for (int32_t i = 0; i < std::clamp(trailer->WheelCount, 0, kTrailerWheelSlots); ++i) {
    PhysWheel& w = trailer->Wheels[i];
    if (w.lost) continue;
    // The centre is scaled to world units, as the torn wheel's position is; the car's Pos already
    // is in them.
    if (BendOrTearWheel(w, i, trailer->Body.mass, model, trailer->Body.position * 10.0f))
      TrafficCarEvent(car->OwnIndex, 2, 0.0f, i);
  }
}

void UpdateTrafficFireAndSmoke(TrafficCar* car) {
  const float dt = FrameTime;
  const TrafficType* type = CarTrafficType(*car);
  MoxModel* body = type ? ModelAt(type->BodyModel) : nullptr;
  if (car->BurnTime > 0.0f) {
    // The fire's point: the body model's last fire marker, else the car.
    Vec3 point = car->Pos;
    // Searched from the end; without a model the loop does not run and the fire stays at the car's
    // position.
    for (int32_t k = body ? body->MarkerCount - 1 : -1; k >= 0; --k) {
      if (body->Markers[k].Kind != kMarkerFire) continue;
      const float* p = body->Markers[k].Position;
      point = car->Pos + MulCol(car->Rot, Vec3{p[0], p[1], p[2]});
      break;
    }
    const Vec3 x = Col(car->Rot, 0), z = Col(car->Rot, 2);
    // 0 until the last 4 s of the fire, then rising to 1. With 2 s left it is 0.5, which stretches
    // the gap between flames from 0.05 to 0.125 s.
    const float dying = car->BurnTime < 4.0f ? 1.0f - car->BurnTime * 0.25f : 0.0f;
    // Flames.
    car->FlameTimer -= dt;
    // A loop, not a test, so a long frame emits all the flames it is due and the fire's density
    // does not depend on the frame rate.
    while (car->FlameTimer < 0.0f) {
      car->FlameTimer += 0.05f + dying * 0.15f;
      const Draws d;
      const float m = 2.0f * d.u[0] - 1.0f, o = 2.0f * d.u[2] - 1.0f, t = 5.0f * d.u[3] + 10.0f;
      const Vec3 at = point + (x * -m + z * o) * 5.0f - Vec3{0.0f, 0.666f * t, 0.0f};
      const float pos[3] = {at.x, at.y, at.z}, vel[3] = {m, -0.5f * d.u[1], o};
      SpawnParticle(pos, vel, t, 0.0f, 0.5f * d.u[4] + 1.0f, 0xFFA020, kParticleFire);
    }
    // Black smoke.
    car->BurnSmokeTimer -= dt;
    while (car->BurnSmokeTimer < 0.0f) {
      car->BurnSmokeTimer += 0.15f + dying * 0.35f;
      const Draws d;
      const float a = 4.0f * d.u[0] - 2.0f, b = 4.0f * d.u[2] - 2.0f;
      const Vec3 at = point + (x * -a + z * b) * 5.0f + Vec3{0.0f, 5.0f, 0.0f};
      const float pos[3] = {at.x, at.y, at.z}, vel[3] = {a, 4.0f * d.u[1] + 2.0f, b};
      SpawnParticle(pos, vel, 10.0f * d.u[3] + 5.0f, 2.0f, 4.5f * d.u[4] + 0.5f, 0x101010, kParticleSmoke);
    }
    // The model scorches.
    if (body && body->DirtAmount < 0.3f) body->DirtAmount = std::min(body->DirtAmount + 0.5f * dt, 1.0f);
    car->BurnTime -= dt;
    // A burning car emits no grey puffs, even with SmokeTime still set.
    return;
  }
  if (!(car->SmokeTime > 0.0f)) return;
  if (car->SmokePuffTimer > 0.0f) car->SmokePuffTimer -= dt;
  if (car->SmokePuffTimer > 0.0f) return;
  const float s = car->SmokeTime;
  // More smoke and more speed shorten the gap. With SmokeTime 20 a standing car puffs about every
  // 1.6 to 1.8 s, one at speed 20 about every 1.2 to 1.4 s.
  car->SmokePuffTimer =
      3.0f - (std::sqrt(0.05f * car->Speed) + 0.2f * s) * 0.333f + float(RandomInt() % 1000) * 0.0002f - 0.1f;
  if (!body) return;
  // With SmokeTime 20 the size falls between about 9.6 and 25.3, and the life below between 2.25
  // and 11.25.
  const float size = ((float(RandomInt() % 1500) * 0.002f + 1.5f) * 2.5f + 0.8f) * 0.5f * (0.2f * s + 0.2f);
  const float life = (0.2f * s + 0.5f) * (float(RandomInt() % 1000) * 0.002f + 0.5f);
  const float pos[3] = {car->Pos.x, car->Pos.y, car->Pos.z}, still[3] = {0, 0, 0};
  SpawnParticle(pos, still, size, 1.5f * s, life, 0xD8D8D8, kParticleSmoke);
}
