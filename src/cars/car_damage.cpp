/*
 * Turns physics contacts between cars, traffic cars, trailers, props and the level into dents,
 * wear, lost wheels, points and sounds. OnBodyContact is the way in: it updates contact timers and
 * sends traffic events, has ApplyImpactDamage treat both sides, then passes the report to one
 * handler picked by the pair of bodies. Blame travels as a car slot kept in traffic cars (HitBy)
 * and props (responsibleCar), so points from a chain of hits can reach the car that began it.
 * AgeCarContacts works against the timers that contacts raise.
 */
#include "cars/car_damage.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "audio/mixer.h"
#include "audio/volumes.h"
#include "cars/car_tuning.h"
#include "cars/damage_tunables.h"
#include "cars/deform.h"
#include "cars/trailers.h"
#include "frame/random.h"
#include "frame/settings.h"
#include "physics/collision/contact.h"
#include "state/car_record.h"
#include "state/engine_frame.h"
#include "state/profile.h"
#include "state/race_info.h"
#include "state/race_rules.h"
#include "state/traffic_car.h"
#include "world/props.h"

CollisionSamplesRecord CollisionSamples;
// A hook is tested before it is called, so one that is not set just drops its effect.
DamageHooks g_DamageHooks;

namespace {

// Player statistic slot of the traffic cars a player's car hit.
constexpr int kProfileTrafficHitsSlot = 44;

// The owner kind is checked before the cast because the body itself carries no other type
// information here; null and foreign bodies give null.
inline AutoStruct* CarOf(RigidBody* b) {
  return b && b->ownerKind == kOwnerCar ? static_cast<CarPhysic*>(b)->Car : nullptr;
}
inline TrafficCar* TrafficOf(RigidBody* b) {
  return b && b->ownerKind == kOwnerTrafficCar ? static_cast<TrafficCar*>(b) : nullptr;
}
// A trailer's body is a member of its record, so the record is found by comparing addresses
// through the whole array.
Haenger* TrailerOf(const RigidBody* b) {
  if (!b || b->ownerKind != kOwnerTrailer) return nullptr;
  for (Haenger& t : TrailerArray)
    if (&t.Body == b) return &t;
  return nullptr;
}
// A contact without a second body counts as one with the level.
inline int32_t KindOf(const RigidBody* b) {
  return b ? b->ownerKind : kOwnerLevel;
}
inline bool AiDriven(const AutoStruct* car) {
  return (car->Flags & CF_Computer) != 0;
}
// Takes the stored slots as they are: -1, meaning nobody, and slots past CarCount give null, which
// Credit ignores.
inline AutoStruct* CarAt(int32_t index) {
  return index >= 0 && index < CarCount ? &CarArray[index] : nullptr;
}
// The car towing a trailer or the traffic car towing it, while coupled.
inline RigidBody* TowingBody(const Haenger* t) {
  return t && t->CouplingActive ? t->TowingBody : nullptr;
}

// Signed: positive when the velocity change points against the normal. A change of (0, 0, -5) with
// normal (0, 0, 1) gives 5. FlipContact negates both factors, so the value is the same seen from
// either body.
float ClosingSpeed(const ContactReport& r) {
  return -Dot(r.velocityChange, r.normal);
}
// The speed of a hit in km/h.
float HitSpeed(const ContactReport& r) {
  // Uses the whole velocity change, sliding part included, unlike ClosingSpeed; a length of 10
  // gives 36.
  return Length(r.velocityChange) * 3.6f;
}

void TrafficEvent(const TrafficCar* t, int32_t event, float value, int32_t kind) {
  if (t && g_DamageHooks.trafficCarEvent) g_DamageHooks.trafficCarEvent(t->OwnIndex, event, value, kind);
}

// ---- Collision sounds ----

// In split screen a car's voices go to its player's listener.
int32_t ListenerOf(const AutoStruct* car) {
  // Listener numbers start at 1 for slot 0; -1 makes CollisionSound leave the voice's listener
  // alone.
  return RaceInfo.SplitScreen && car ? car->SlotIndex + 1 : -1;
}

// Starts a collision sound at the contact point (body units) when two voices
// are free; `volume` is final.
void CollisionSound(int32_t sample, const Vec3& at, float volume, float refDistance, int32_t listener) {
  // A negative sample number means there is nothing to play, so no voice is taken for it.
  if (sample < 0) return;
  const int32_t voice = PlaySampleSpare(sample, 0, kVoicePositional);
  if (voice < 0) return;
  if (listener >= 0) SetVoiceListener(voice, listener);
  // Contact points are in body units; the mixer gets world units, ten times larger.
  if (SoundEnable) SetVoicePosition(voice, at.x * 10.0f, at.y * 10.0f, at.z * 10.0f);
  SetVoiceRefDistance(voice, refDistance);
  // Varies the pitch a little so repeated hits do not sound alike: a remainder of 57 gives 1.014.
  SetVoicePitch(voice, 0.9f + 0.002f * float(RandomInt() % 100));
  SetVoiceVolume(voice, volume);
}

// Vehicle against vehicle: light below 12, heavy from 12; nothing up to 0.6.
void VehicleSound(const ContactReport& r, float impact, int32_t listener) {
  // Written as a negated test so that a NaN impact is dropped too.
  if (!(impact > 0.6f)) return;
  // The unsigned cast keeps the variant within 0 to 2 even for a negative random number.
  const int32_t variant = int32_t((uint32_t(RandomInt()) >> 12) % 3);
  const int32_t sample =
      impact < 12.0f ? CollisionSamples.CarLight[variant] : CollisionSamples.CarHeavy[variant];
  // Volume grows linearly with the impact: half at 15, full from 30 on.
  CollisionSound(sample, r.point, std::min(impact / 30.0f, 1.0f) * SampleVolumes.KollAutoAuto * EffectsVolume,
                 30.0f, listener);
}

// ---- Points ----

// The factor a hit at `k` km/h by a hitter of mass `m` leaves of a vehicle's
// (traffic car, trailer) and of a prop's points.
float VehicleKeeps(float m, float k) {
  // A mass of 1500 at 100 km/h gives 0.75, so 1 - 0.6 * 0.75 = 0.55 is kept. One hit leaves at
  // least 0.4.
  return 1.0f - 0.6f * std::min(m * k * 0.000005f, 1.0f);
}
// Without the 0.6 a heavy hit can take everything: 1500 at 100 km/h keeps 0.25, and nothing is
// left once mass times speed reaches 200000.
float PropKeeps(float m, float k) {
  return 1.0f - std::min(m * k * 0.000005f, 1.0f);
}
// Takes the points a hit knocks off: from the points left above 20 km/h,
// else from the base points; returns what was taken.
int32_t TakePoints(int32_t base, int32_t& left, float keeps, float k) {
  // A NaN or infinity must not reach the integer conversion below, where it would be undefined.
  if (!std::isfinite(keeps) || !std::isfinite(k)) return 0;
  // With base 100, left 80 and keeps 0.55 at 100 km/h, 44 remain and 36 are taken. At 15 km/h with
  // keeps 0.9 the result is 90, not below 80, so nothing is taken. Measuring slow hits from the
  // base stops repeated light nudges from wearing the points away.
  const float now = std::floor(keeps * float(k > 20.0f ? left : base));
  if (!(now < float(left))) return 0;
  const int32_t after = int32_t(std::max(now, 0.0f));
  const int32_t taken = left - after;
  left = after;
  return taken;
}
// Accepts a null car and zero points, so callers can pass the result of CarAt and TakePoints
// unchecked.
void Credit(AutoStruct* car, int32_t points) {
  if (car && points > 0 && g_DamageHooks.addCarPoints) g_DamageHooks.addCarPoints(car, points);
}

// ---- Handlers ----

void OnCarWallContact(const ContactReport& r, AutoStruct* car) {
  const float c = ClosingSpeed(r);
  // The wall sum grows only above this speed, while the sound below is also played for slower
  // cars.
  if (car->State.Speed > 7.0f) {
    if (!(c > 1.0f)) return;
    car->Contacts.WallImpactSum += c;
  }
  if (!(c > 1.0f)) return;
  // The test above leaves c over 1, so the root's argument stays positive. A closing speed of 8
  // gives 7.5 / 30 = 0.25 and half volume.
  const float v = std::sqrt(std::min((c - 0.5f) / 30.0f, 1.0f));
  CollisionSound(c < 16.0f ? CollisionSamples.StoneLight : CollisionSamples.StoneHeavy, r.point,
                 v * SampleVolumes.KollAutoLandschaft * EffectsVolume, 30.0f, ListenerOf(car));
}

// A race car hits a traffic car (or the trailer it tows, whose points are
// handed in): the traffic car reacts and notes its hitter, the car notes the
// hit for the automatic rewind, a hard hit uncouples the trailer and lights
// the fuse.
void TrafficHitByCar(const ContactReport& r, TrafficCar* t, AutoStruct* car, int32_t base, int32_t& left) {
  const float c = ClosingSpeed(r);
  // The hit is measured against the Explosion threshold: 0.2 of it starts a reaction, 0.5
  // uncouples a trailer, 1 lights the fuse. A threshold of zero or less gives ratio 0, which turns
  // these reactions off but still lets points be taken.
  const float ratio = Explosion > 0.0f ? c / Explosion : 0.0f;
  if (ratio > 0.2f) {
    // A ratio of 0.5 gives 2.5 of smoke time. A positive SmokeTime also marks the car as reacting
    // for the tests in OnBodyContact and SideImpact.
    t->SmokeTime = 3.0f * ratio + 1.0f;
    t->HitBy = car->SlotIndex;
    const Vec3 at = car->Body.position * 10.0f;
    t->HitPos[0] = at.x, t->HitPos[1] = at.y, t->HitPos[2] = at.z;
    t->HitTime = ReplayRecordClock;
    t->HitFlag = 1;
    // A new hit record unless a rewind is already on its way.
    CarTrafficHit& hit = car->Contacts.TrafficHit;
    if (!(RewindDelay > 0.0f) || hit.Count == 0) {
      hit.Count = 1;
      hit.Sum = int32_t(std::floor(4.0f * c));
      hit.TrafficCar = t;
      const Vec3 tp = t->position * 10.0f;
      hit.Pos[0] = tp.x, hit.Pos[1] = tp.y, hit.Pos[2] = tp.z;
      hit.Time = ReplayRecordClock;
      // A crash begins: the rewind's detection drops it in this step when
      // it is too light to show again.
      hit.Timer = 0.0f;
    } else {
      // While a rewind is pending, later hits add to the open record and keep its first car,
      // position and time.
      hit.Count += 1;
      hit.Sum += int32_t(std::floor(4.0f * c));
    }
    if (!AiDriven(car) && !RaceInfo.SplitScreen && CurrentProfile)
      CurrentProfile->slots[kProfileTrafficHitsSlot] += 1;
    // The index is checked before it reaches TrailerArray, and the event is sent only when a
    // coupled trailer was really released.
    if (ratio > 0.5f && t->TrailerIndex >= 0 && t->TrailerIndex < kTrailerSlots) {
      Haenger& trailer = TrailerArray[t->TrailerIndex];
      if (!trailer.Free && trailer.CouplingActive) {
        UncoupleTrailer(&trailer);
        TrafficEvent(t, 3, 0.0f, 0);
      }
    }
    if (ratio > 1.0f && g_DamageHooks.startTrafficExplosionFuse)
      g_DamageHooks.startTrafficExplosionFuse(t, c);
  }
  // Outside the ratio test, so light hits can cost points too. `left` refers to the count of the
  // traffic car or of its trailer, whichever the caller handed in, and is lowered in place.
  const float k = HitSpeed(r);
  Credit(car, TakePoints(base, left, VehicleKeeps(car->Body.mass, k), k));
}

void OnCarTrafficContact(const ContactReport& r, TrafficCar* t, AutoStruct* car) {
  const float c = ClosingSpeed(r);
  TrafficHitByCar(r, t, car, t->Points, t->PointsLeft);
  // The sum takes the signed closing speed, so a separating contact adds nothing, while the sound
  // uses its magnitude.
  if (c > 1.0f && car->State.Speed > 7.0f) car->Contacts.TrafficImpactSum += c;
  VehicleSound(r, std::fabs(c), ListenerOf(car));
}

void OnCarTrailerContact(AutoStruct* car, Haenger* trailer, const ContactReport& r) {
  const float c = ClosingSpeed(r);
  // The towing body decides who reacts: a traffic car reacts as if hit itself but with the
  // trailer's points, a race car takes wear. An uncoupled trailer has no towing body, leaving just
  // the impact sum and the sound.
  RigidBody* towing = TowingBody(trailer);
  if (TrafficCar* t = TrafficOf(towing)) {
    TrafficHitByCar(r, t, car, trailer->Points, trailer->PointsLeft);
  } else if (AutoStruct* tower = CarOf(towing)) {
    // Impulse over the trailer's mass is the trailer's velocity change, here in world units; the
    // mass test avoids dividing by zero.
    if (trailer->Body.mass > 0.0f) DamageFromImpactSpeed(tower, r.impulse * (10.0f / trailer->Body.mass));
  }
  if (c > 1.0f && car->State.Speed > 7.0f) car->Contacts.TrafficImpactSum += c;
  VehicleSound(r, std::fabs(c), ListenerOf(car));
}

void OnTrafficTrafficContact(TrafficCar* a, const ContactReport& r, TrafficCar* b) {
  const float c = ClosingSpeed(r);
  const float ratio = Explosion > 0.0f ? c / Explosion : 0.0f;
  if (ratio > 0.2f) {
    // Taking the larger value keeps a weak second hit from shortening smoke that is already
    // running.
    a->SmokeTime = std::max(a->SmokeTime, 3.0f * ratio);
    b->SmokeTime = std::max(b->SmokeTime, 3.0f * ratio);
    // A hit passed on counts for the car that started it while it is fresh.
    if (a->HitBy >= 0 && b->HitBy < 0) {
      if (AutoStruct* hitter = CarAt(a->HitBy)) {
        CarTrafficHit& hit = hitter->Contacts.TrafficHit;
        if (hit.Timer < 2.5f) {
          hit.Count += 1;
          hit.Sum += int32_t(std::floor(4.0f * c));
        }
      }
    }
    // The hitters are exchanged before the points are credited below. If a was hit by car 2 and b
    // by nobody, b now names car 2, which gets the points b loses, and those a loses go to nobody.
    std::swap(a->HitBy, b->HitBy);
    std::swap(a->HitPos, b->HitPos);
    std::swap(a->HitTime, b->HitTime);
    if (ratio > 1.0f && g_DamageHooks.startTrafficExplosionFuse) {
      g_DamageHooks.startTrafficExplosionFuse(a, c);
      g_DamageHooks.startTrafficExplosionFuse(b, c);
    }
  }
  const float k = HitSpeed(r);
  // The points are taken even when no hitter is known; they are then simply not credited. Each
  // vehicle's loss is worked out from the other's mass.
  Credit(CarAt(a->HitBy), TakePoints(a->Points, a->PointsLeft, VehicleKeeps(b->mass, k), k));
  Credit(CarAt(b->HitBy), TakePoints(b->Points, b->PointsLeft, VehicleKeeps(a->mass, k), k));
  if (!RaceInfo.SplitScreen) VehicleSound(r, std::fabs(c), -1);
}

void OnCarCarContact(const ContactReport& r, AutoStruct* a, AutoStruct* b) {
  a->Flags |= 0x4000u;
  b->Flags |= 0x4000u;
  const float c = ClosingSpeed(r);
  const float impact = std::fabs(c);
  const int32_t ia = a->SlotIndex, ib = b->SlotIndex;
  // This hook gets the magnitude, from 0.6 up; the rating hook below needs a positive closing
  // speed above 0.6 and also gets both velocities.
  if (impact >= 0.6f && g_DamageHooks.onCarCollision) g_DamageHooks.onCarCollision(ia, ib, impact);
  if (c > 0.6f && g_DamageHooks.rateCarCollision)
    g_DamageHooks.rateCarCollision(b, a, a->Body.linearVelocity, b->Body.linearVelocity, c);
  // In split screen the sound goes to one of the two players.
  const int32_t listener = RaceInfo.SplitScreen ? ListenerOf((RandomInt() & 1) ? b : a) : -1;
  // The slots are used as indices into the other car's cooldown and hit arrays, hence the range
  // checks.
  if (RaceInfo.HitCountMode && ia >= 0 && ia < kCarSlots && ib >= 0 && ib < kCarSlots) {
    a->Contacts.CarTouched = 1;
    float& coolA = a->Contacts.OpponentHitCooldown[ib];
    float& coolB = b->Contacts.OpponentHitCooldown[ia];
    const int32_t target = RaceInfo.HitCountTarget;
    // A hit counts when both cars move faster than 1, neither cooldown is running and one of the
    // two is the target. Contacts between other pairs leave the counts unchanged.
    if (impact > 0.6f && a->State.Speed > 1.0f && b->State.Speed > 1.0f && !(coolA > 0.0f) &&
        !(coolB > 0.0f) && (ia == target || ib == target)) {
      a->Contacts.OpponentHits[ib] += 1;
      b->Contacts.OpponentHits[ia] += 1;
      // Restarting both cooldowns keeps one lasting touch from being counted again in the
      // following contacts.
      coolA = coolB = 1.0f;
      if (ia == ViewedCarIndex || ib == ViewedCarIndex)
        CollisionSound(WaypointSample, r.point, EffectsVolume, 30.0f, listener);
    }
  }
  VehicleSound(r, impact, listener);
}

// A prop against anything: the prop and a vehicle it hits lose points to the
// car that answers for the hit; kick and bounce sounds.
void OnPropContact(const ContactReport& r, SinglePylon* prop, RigidBody* other) {
  // First finds the car to answer for the hit, then takes points from both sides and credits them
  // together. A race car answers itself; traffic cars and props pass on the slot they carry; a
  // coupled trailer answers through whatever tows it.
  const float impact = std::fabs(ClosingSpeed(r));
  const float k = HitSpeed(r);
  const int32_t otherKind = KindOf(other);
  AutoStruct* credit = nullptr;
  if (AutoStruct* car = CarOf(other)) {
    credit = car;
  } else if (TrafficCar* t = TrafficOf(other)) {
    credit = CarAt(t->HitBy);
  } else if (SinglePylon* p = PropOfBody(other)) {
    credit = CarAt(p->responsibleCar);
  } else if (Haenger* trailer = TrailerOf(other)) {
    RigidBody* towing = TowingBody(trailer);
    if (AutoStruct* tower = CarOf(towing))
      credit = tower;
    else if (TrafficCar* t = TrafficOf(towing))
      credit = CarAt(t->HitBy);
  }
  // A known hitter replaces the prop's stored one; otherwise the stored one answers. If car 2
  // knocks prop A into prop B, B takes slot 2 from A, and when B then falls on the level car 2
  // still gets the points.
  if (credit)
    prop->responsibleCar = credit->SlotIndex;
  else
    credit = CarAt(prop->responsibleCar);
  const float mOther = other ? other->mass : 0.0f;
  // The level has no mass to weigh, so speed alone counts: 100 km/h keeps half, 200 km/h and above
  // nothing.
  const float keeps = otherKind == kOwnerLevel ? 1.0f - std::min(k * 0.005f, 1.0f) : PropKeeps(mOther, k);
  int32_t taken = TakePoints(prop->points, prop->remainingPoints, keeps, k);
  const float mProp = prop->body.mass;
  // The struck traffic car, trailer or prop loses points by the prop's mass; a race car has no
  // points to lose here.
  if (TrafficCar* t = TrafficOf(other)) {
    taken += TakePoints(t->Points, t->PointsLeft, VehicleKeeps(mProp, k), k);
  } else if (Haenger* trailer = TrailerOf(other)) {
    taken += TakePoints(trailer->Points, trailer->PointsLeft, VehicleKeeps(mProp, k), k);
  } else if (SinglePylon* p = PropOfBody(other)) {
    taken += TakePoints(p->points, p->remainingPoints, PropKeeps(mProp, k), k);
  }
  Credit(credit, taken);

  // Larger props are given a larger reference distance: radius 4 gives 8.
  const float ref = 6.0f + 0.5f * prop->radius;
  const int32_t listener = ListenerOf(credit);
  // A vehicle or another prop makes the kick sound, the level the bounce sound, which follows the
  // ambient volume. Both reach full strength at an impact of 50 and half at 12.5.
  if (otherKind != kOwnerLevel) {
    if (impact > 0.6f)
      CollisionSound(
          prop->impactSample1, r.point,
          std::sqrt(std::min(0.02f * impact, 1.0f)) * SampleVolumes.PyloneKicksound * EffectsVolume, ref,
          listener);
  } else if (impact > 0.9f) {
    CollisionSound(prop->impactSample2, r.point,
                   std::sqrt(std::min(0.02f * impact, 1.0f)) * SampleVolumes.PyloneBouncing * AmbientVolume,
                   ref, listener);
  }
}

// One side of a report: a car dents and takes damage, a traffic car is
// reported to the traffic, a trailer dents.
void SideImpact(RigidBody* body, RigidBody* other, const ContactReport& r, float factor, float sign) {
  // Also guards the division by mass below, so bodies without mass take no impact.
  if (!(body->mass > 0.0f)) return;
  DeformImpact im;
  // The offset from the body's centre in world units, still along the world axes.
  im.Point = r.point * 10.0f - body->position * 10.0f;
  // The impulse is written for body A, so B's side passes sign -1. `factor` scales the velocity
  // change and with it the damage.
  im.VelocityChange = r.impulse * (10.0f / body->mass * factor * sign);
  im.Normal = r.normal;
  // Removes the part along the normal, leaving the sliding motion: (3, 0, 4) against normal (0, 0,
  // 1) gives (3, 0, 0).
  im.Slide = r.approachVelocity - r.normal * Dot(r.approachVelocity, r.normal);
  if (AutoStruct* car = CarOf(body)) {
    if (!(car->Flags & (CF_Finished | CF_StartHold))) DamageFromDeformation(im, car);
  } else if (TrafficCar* t = TrafficOf(body)) {
    // Plain contact with the level is ignored for a traffic car until it is already reacting to a
    // hit.
    if (KindOf(other) == kOwnerLevel && !(t->SmokeTime > 0.0f)) return;
    if (g_DamageHooks.reportTrafficCarImpact) g_DamageHooks.reportTrafficCarImpact(t, im);
  } else if (Haenger* trailer = TrailerOf(body)) {
    if (!(trailer->DeformLock > 0.0f)) DeformMeshAtImpact(im, &trailer->Deform);
  }
}

// Wear is a running sum, so a single NaN or infinity would spoil it for good.
void AddWear(WearRecord& w, float amount) {
  if (std::isfinite(amount)) w.Value += amount;
}

}  // namespace

bool SpawnLoosePart(int32_t model, int32_t node, const float* pos, const float* rot, const float* vel,
                    const float* spin, float waterLevel, float* mass) {
  // All motion values are checked before a prop is spawned, so bad numbers create nothing.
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
  // Comes after the velocities and the water height are written to the record, since it carries
  // the prop's state over to its body.
  PropStateToBody(p);
  if (mass) *mass = p->GetMass();
  return true;
}

// Gives the number that traffic events carry for the other party. A player's car shares 1 with
// traffic cars, a computer car has 3, and a car kind whose body yields no car counts as 1.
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

// Turns the vectors round to the other body's view but leaves bodyA and bodyB as they are, so
// handlers are given their vehicles as separate arguments.
void FlipContact(ContactReport* r) {
  r->impulse = -r->impulse;
  r->velocityChange = -r->velocityChange;
  r->normal = -r->normal;
  r->approachVelocity = -r->approachVelocity;
}

// Contact times run down to zero while the times since a contact grow; OnBodyContact pushes both
// the other way.
void AgeCarContacts(AutoStruct* car) {
  CarContacts& c = car->Contacts;
  const float dt = FrameTime;
  c.ContactTime = std::max(0.0f, c.ContactTime - dt);
  c.FrontContactTime = std::max(0.0f, c.FrontContactTime - dt);
  c.RearContactTime = std::max(0.0f, c.RearContactTime - dt);
  c.TimeSinceWallContact += dt;
  c.TimeSinceBodyContact += dt;
  c.TimeSinceHumanContact += dt;
}

void OnBodyContact(ContactReport* r) {
  RigidBody* a = r->bodyA;
  RigidBody* b = r->bodyB;
  // Body A is required; a missing body B stands for the level.
  if (!a) return;
  const int32_t ka = KindOf(a), kb = KindOf(b);
  AutoStruct* carA = CarOf(a);
  AutoStruct* carB = CarOf(b);
  TrafficCar* trafficA = TrafficOf(a);
  TrafficCar* trafficB = TrafficOf(b);
  for (AutoStruct* car : {carA, carB}) {
    if (!car) continue;
    const int32_t other = car == carA ? kb : ka;
    if (other == kOwnerLevel)
      car->Contacts.TimeSinceWallContact = 0.0f;
    else
      car->Contacts.TimeSinceBodyContact = 0.0f;
    car->Wear.TouchedSinceWear = 1;
  }
  // The magnitude along the normal, the same for both bodies, so one value serves the events of
  // both sides.
  const float v = std::fabs(Dot(r->velocityChange, r->normal));
  TrafficEvent(trafficA, 5, v, GetContactKind(kb, b));
  TrafficEvent(trafficB, 5, v, GetContactKind(ka, a));
  // A trailer touched tells the traffic car that tows it.
  for (int side = 0; side < 2; ++side) {
    RigidBody* self = side == 0 ? a : b;
    RigidBody* opposite = side == 0 ? b : a;
    TrafficCar* tower = TrafficOf(TowingBody(TrailerOf(self)));
    // When the trailer is touched by its own towing car, no event is sent.
    if (tower && tower != opposite) TrafficEvent(tower, 4, v, GetContactKind(KindOf(opposite), opposite));
  }
  // Traffic cars touching each other matter only while one of them reacts.
  if (trafficA && trafficB && !(trafficA->SmokeTime > 0.0f) && !(trafficB->SmokeTime > 0.0f)) return;
  if (carA && carB) {
    for (AutoStruct* car : {carA, carB}) {
      AutoStruct* other = car == carA ? carB : carA;
      // Judged by the other car: touching a player's car resets the human contact time, and raises
      // the flag unless this car is out.
      if (!AiDriven(other)) {
        car->Contacts.TimeSinceHumanContact = 0.0f;
        if (!(car->Flags & CF_Out)) car->Contacts.HumanContactFlag = 1.0f;
      }
    }
    // Compares squares to avoid a root: 49 stands for a velocity change of 7.
    if (LengthSq(r->velocityChange) > 49.0f) carA->Contacts.HardHitTimer = carB->Contacts.HardHitTimer = 1.0f;
  }
  for (AutoStruct* car : {carA, carB}) {
    if (!car) continue;
    RigidBody& body = car->Body;
    // Row 2 of the rotation is the car's lengthwise axis, so a positive projection means the
    // contact lies ahead of the centre.
    const float ahead = Dot(r->point - body.position, Row(body.rotation, 2));
    // Twice the frame time outweighs AgeCarContacts, which takes one frame time off. With one
    // contact and one ageing per 0.01 step, the timer gains 0.02 and loses 0.01.
    const float add = 2.0f * FrameTime;
    (ahead > 0.0f ? car->Contacts.FrontContactTime : car->Contacts.RearContactTime) += add;
    car->Contacts.ContactTime += add;
  }

  // Must run before the branches below, because two of them flip the report in place and the
  // impulse would then push each body the wrong way.
  ApplyImpactDamage(r);

  if (SinglePylon* prop = ka == kOwnerProp ? PropOfBody(a) : nullptr) {
    OnPropContact(*r, prop, b);
  } else if (SinglePylon* propB = kb == kOwnerProp ? PropOfBody(b) : nullptr) {
    // Flips a copy, so the caller's report is unchanged here; the car branches further down flip
    // the report itself.
    ContactReport flipped = *r;
    FlipContact(&flipped);
    OnPropContact(flipped, propB, a);
  } else if (ka == kOwnerProp || kb == kOwnerProp) {
    // A prop body without its record: nothing to credit or sound.
  } else if (kb == kOwnerLevel && ka != kOwnerTrafficCar) {
    if (carA) OnCarWallContact(*r, carA);
  } else if (carA && trafficB) {
    OnCarTrafficContact(*r, trafficB, carA);
  } else if (trafficA && carB) {
    FlipContact(r);
    OnCarTrafficContact(*r, trafficA, carB);
  } else if (trafficA && trafficB) {
    OnTrafficTrafficContact(trafficA, *r, trafficB);
  } else if (carA && carB) {
    OnCarCarContact(*r, carA, carB);
  } else if (Haenger* trailerB = carA ? TrailerOf(b) : nullptr) {
    OnCarTrailerContact(carA, trailerB, *r);
  } else if (Haenger* trailerA = carB ? TrailerOf(a) : nullptr) {
    FlipContact(r);
    OnCarTrailerContact(carB, trailerA, *r);
  }
}

void ApplyImpactDamage(ContactReport* r) {
  RigidBody* a = r->bodyA;
  RigidBody* b = r->bodyB;
  if (!a) return;
  AutoStruct* carA = CarOf(a);
  AutoStruct* carB = CarOf(b);
  // In the destroy mode the players' hits count more on the AI cars.
  float fa = 1.0f, fb = 1.0f;
  // A factor belongs to the side that takes the damage. With DestroyDamageFactor 2, a computer car
  // hit by a player takes a doubled velocity change and the player's car the plain one. Two
  // players or two computer cars both stay at 1.
  if (carA && carB && RaceInfo.DestroyMode) {
    if (AiDriven(carA) && !AiDriven(carB)) fa = RaceInfo.DestroyDamageFactor;
    if (AiDriven(carB) && !AiDriven(carA)) fb = RaceInfo.DestroyDamageFactor;
  }
  SideImpact(a, b, *r, fa, 1.0f);
  if (b) SideImpact(b, a, *r, fb, -1.0f);
}

namespace {

// The wear of a crash of size `d` from direction `n` (unit): hull and brakes
// by the size, engine and gearbox by the share along the car (the engine's
// at most `engineCap`), the chassis by the share across it.
void AddCrashWear(AutoStruct* car, const Vec3& n, float d, float engineCap) {
  const DamageTunablesRecord& t = DamageTunables;
  const RigidBody& body = car->Body;
  WearRecord* w = car->Wear.Components;
  AddWear(w[kWearHull], t.CrashHull * d);
  AddWear(w[kWearBrakes], t.CrashBrake * d);
  // A crash straight along the car counts in full, one at 60 degrees to its length by half.
  const float s = std::fabs(Dot(n, Row(body.rotation, 2))) * d;
  AddWear(w[kWearEngine], std::min(t.CrashMotor * s, engineCap));
  AddWear(w[kWearGearbox], t.CrashAnim * s);
  float u = std::fabs(Dot(n, Row(body.rotation, 1))) * d;
  if (car->Params->OffRoad) u *= t.ShockOffroad;
  AddWear(w[kWearChassis], t.CrashChass * u);
}

}  // namespace

void DamageFromDeformation(const DeformImpact& impact, AutoStruct* car) {
  // The returned amount of deformation drives both the sums and the wear below.
  const float a = DeformMeshAtImpact(impact, &car->Deform);
  // Maps the deformation to 0 to 1: 100 gives 10 * 0.04 - 0.1 = 0.3. Up to 6.25 it is zero, and
  // from about 756 it is one.
  const float b = std::clamp(std::sqrt(std::max(a, 0.0f)) * 0.04f - 0.1f, 0.0f, 1.0f);
  car->Contacts.ImpactDamageSum += b;
  car->Contacts.LargestDeformation = std::max(car->Contacts.LargestDeformation, a);
  const RigidBody& body = car->Body;
  // The sums above are kept even with damage switched off; wear is not. It starts above 40, so a
  // deformation of 120 gives a crash size of 1.
  if (GameSwitches.DamageOn && a > 40.0f) {
    AddCrashWear(car, NormalizeSafe(impact.VelocityChange), (a - 40.0f) * 0.0125f,
                 std::numeric_limits<float>::infinity());
  }
  // Wheels come off the players' cars.
  if (AiDriven(car) || car->Script.NoWheelDetach) return;
  // Turned into the car's own axes and reversed, so it points to where the blow came from. The
  // factor 0.36 takes world units back to body units and then to km/h.
  const Vec3 l = MulCol(body.rotation, impact.VelocityChange) * -0.36f;
  // One direction per wheel, not of unit length. With l = (-72, 0, 72), wheel 0 gets 101.8 and
  // comes off, while wheel 4 gets 72 and stays.
  static const Vec3 kDir[kCarWheelSlots] = {
      {-0.707f, -1, 0.707f}, {0.707f, -1, 0.707f}, {-0.707f, -1, -0.707f},
      {0.707f, -1, -0.707f}, {-1, -1, 0},          {1, -1, 0}};
  // The clamp keeps the index inside kDir and the per-wheel arrays.
  const int32_t wheels = std::clamp(car->Models.WheelCount, 0, kCarWheelSlots);
  for (int32_t i = 0; i < wheels; ++i) {
    if (car->Wear.WheelDetached[i] || !(Dot(l, kDir[i]) >= 100.0f)) continue;
    // Wheels 4 and 5 use the models of wheels 0 and 1.
    const int32_t modelIndex = i < 4 ? i : i - 4;
    const int32_t model = car->Models.WheelModels[modelIndex];
    // Marked before the model test, so the wheel counts as lost even if nothing can be thrown, and
    // it is not thrown twice.
    car->Wear.WheelDetached[i] = 1;
    car->Wheels[i].lost = 1;
    // A car without wheel models has nothing to throw.
    if (model < 0) continue;
    const PhysWheel& w = car->Wheels[i];
    const Vec3 pos = w.worldCentre * 10.0f;
    float rot[9];
    TransposeMatrix3(w.worldRotation.m, rot);
    // Negating all nine elements mirrors the orientation for the odd-numbered wheels.
    if (i & 1)
      for (float& e : rot) e = -e;
    const float r1 = RandomFloat(), r2 = RandomFloat(), r3 = RandomFloat();
    // A random part plus 0.2 of the offset from the car's position, which drives the wheel
    // outwards: 8 units to the side add 1.6. The vertical offset is cut at zero so that it cannot
    // pull the wheel down.
    const float vel[3] = {3.0f - 6.0f * r1 + 0.2f * (pos.x - car->Pos[0]),
                          6.0f * (1.0f + r2) + std::max(0.2f * (pos.y - car->Pos[1]), 0.0f),
                          3.0f - 6.0f * r3 + 0.2f * (pos.z - car->Pos[2])};
    const float spin[3] = {0, 0, 0};
    SpawnLoosePart(model, -1, &pos.x, rot, vel, spin, car->WaterLevel);
  }
}

// Wear without denting a mesh, used for a car whose trailer was hit. Speeds up to 20 do nothing; a
// speed of 60 gives e = 120 and a crash size of 1. Engine wear is capped at 30 per call.
void DamageFromImpactSpeed(AutoStruct* car, const Vec3& v) {
  if (!GameSwitches.DamageOn) return;
  const float len = Length(v);
  const float e = 2.0f * len;
  if (!(e > 40.0f)) return;
  // The length is above 20 here, so the division that makes the direction a unit vector cannot
  // meet zero.
  AddCrashWear(car, v * (1.0f / len), (e - 40.0f) * 0.0125f, 30.0f);
}
