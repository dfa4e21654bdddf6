/*
 * Runs the mission objectives that are about another car: contact, marker, destroy, escape, hit
 * count, observe or follow, and stop. Start sets the running state and opens the distance bar;
 * Update then does its tests while the state is running. The timed kinds turn a distance, speed or
 * zone test into Condition, let a timer grow while it holds, and end through a state change that
 * also closes the bar. The getters read the same State, Condition and timers, so what they answer
 * follows the last Update. Some constructors and updates also write to RaceInfo or to the target
 * car's AI fields, and ReleaseRecords switches those modes off again.
 */
#include "script/objective_kinds.h"

#include <algorithm>
#include <cmath>

#include "hud/dist_bar.h"
#include "hud/info_panels.h"
#include "race/car_zones.h"
#include "race/race_handover.h"
#include "race/race_markers.h"
#include "render/models/mox_model.h"
#include "script/script_events.h"
#include "state/car_record.h"
#include "state/race_info.h"
#include "state/views.h"

namespace {

// Data-set texts that label the objectives' timers.
constexpr int32_t kTextHold = 584;
constexpr int32_t kTextTooClose = 589;
constexpr int32_t kTextTooFar = 590;
constexpr int32_t kTextEscape = 595;

// Contact zones are looked for while the target is nearer than this (body
// units).
constexpr float kContactRange = 50.0f;
// A stopped target: this near (body units) and slower than 1 m/s.
constexpr float kStopRange = 8.0f;
constexpr float kStandingSpeed = 1.0f;

// Tests the index against both the race's car count and the array size, so callers need just a
// null check, even for a target number that came from outside.
AutoStruct* CarAt(int32_t index) {
  return index >= 0 && index < CarCount && index < kCarSlots ? &CarArray[index] : nullptr;
}

// Halves go up, for negative values too: 12.5 gives 13 and -2.5 gives -2.
float Rounded(float value) {
  return std::floor(value + 0.5f);
}

// The rounded distance between the bodies of the player's car and `other`
// (body units); false when either is not a car of the race.
bool RoundedDistance(int32_t other, float* distance) {
  const AutoStruct* p = ObjectivePlayerCar();
  const AutoStruct* t = CarAt(other);
  if (!p || !t) return false;
  const Vec3 a = p->Body.position, b = t->Body.position;
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  *distance = Rounded(std::sqrt(dx * dx + dy * dy + dz * dz));
  // A position that is not finite counts as no distance. The updates then skip the step, so their
  // timers neither grow nor reset.
  return std::isfinite(*distance);
}

// Start of every objective about a car: running, and the distance bar for
// the player's car and `second` at the head of view 0's list.
HUDElement* StartDistanceElement(BaseMissObjective& o, int32_t second, float first, float last,
                                 uint8_t mode) {
  // Both states are set together, so a fresh start leaves no difference between them from an
  // earlier run.
  o.State = o.ReportedState = kObjectiveRunning;
  return ShowDistanceBar(second, first, last, mode);
}

// Closes the objective's bar while view 0's list still holds it (the list
// may have been emptied since: the bar is looked for, never read).
void ReleaseHudMarker(HUDElement*& marker) {
  // The pointer is cleared at the end whether or not the bar was found, so a second call, such as
  // ReleaseRecords after Succeed, does nothing.
  if (!marker) return;
  for (HUDElement* e = Views[0].ViewHud.Head; e; e = e->Next)
    if (e == marker) {
      e->Closing = 1;
      break;
    }
  marker = nullptr;
}

// On false the outputs stay untouched, so a caller has to test the result before reading them.
bool TargetCarWhileRunning(const BaseMissObjective& o, int32_t target, int32_t* car, int32_t* flag) {
  if (o.State != kObjectiveRunning) return false;
  *car = target;
  *flag = 1;
  return true;
}

bool TargetPosWhileRunning(const BaseMissObjective& o, int32_t target, float* position, int32_t* flag) {
  const AutoStruct* t = CarAt(target);
  if (o.State != kObjectiveRunning || !t) return false;
  // Body units to world units: a body at x 12.5 is answered as 125.
  position[0] = t->Body.position.x * 10.0f;
  position[1] = t->Body.position.y * 10.0f;
  position[2] = t->Body.position.z * 10.0f;
  *flag = 1;
  return true;
}

// Returns true so that the getters can end with it; the test whether a timer runs at all is
// theirs.
bool TimerInfo(float timer, float limit, int32_t text, float* elapsed, float* limitOut, int32_t* textNumber) {
  *elapsed = timer;
  *limitOut = limit;
  *textNumber = text;
  return true;
}

}  // namespace

AutoStruct* ObjectivePlayerCar() {
  return CarAt(PlayerCarIndex);
}

// ---- Contact -------------------------------------------------------------------------

MissObj_Contact::MissObj_Contact(int32_t target, float holdTime, float size)
    : Target(target), HoldTime(std::trunc(holdTime)), ContactSize(size) {}

void MissObj_Contact::Start() {
  HudMarker = StartDistanceElement(*this, Target, 0.0f, 0.0f, kDistKeepBand);
}

// The stay must be unbroken, since one step outside both zones puts HoldTimer back to 0. The
// constructor cuts HoldTime to whole seconds, so 3.7 asks for 3, and a HoldTime of 0 succeeds on
// the first step inside a zone.
void MissObj_Contact::Update(float dt) {
  if (State != kObjectiveRunning) return;
  Condition = 0;
  float d = 0.0f;
  const AutoStruct* p = ObjectivePlayerCar();
  const AutoStruct* t = CarAt(Target);
  const int32_t zone = GateModels.Gate;
  const MoxModel* m = ModelAt(zone);
  // The order matters: RoundedDistance fills d before it is compared, and the model's two extents
  // must be above zero because they are divisors below.
  if (p && t && m && RoundedDistance(Target, &d) && d < kContactRange && m->BoxMax[0] > 0.0f &&
      m->BoxMax[2] > 0.0f) {
    const float* P = p->Handling.LocalBox;  // min x, y, z, max x, y, z
    const float* T = t->Handling.LocalBox;
    // sx and sz scale the gate model to the player's car. With P[3] = 10, BoxMax[0] = 5 and
    // ContactSize 1.5, sx is 3. The 0.5 is there because P[5] - P[2] is the full length while
    // BoxMax[2] is measured from the model's origin: length 48 and BoxMax[2] = 12 also give 3.
    const float sx = P[3] / m->BoxMax[0] * ContactSize;
    const float sz = (P[5] - P[2]) / m->BoxMax[2] * 0.5f * ContactSize;
    // Distance from the target's centre to a zone's centre: the scaled half width of the player's
    // car, the target's half width and a gap of 3. With both half widths 10 and ContactSize 1.5
    // that is 15 + 10 + 3 = 28.
    const float o = P[3] * ContactSize + T[3] + 3.0f;
    const float* r = t->Rot;
    const float base[3] = {t->Body.position.x * 10.0f, t->Body.position.y * 10.0f,
                           t->Body.position.z * 10.0f};
    // One zone on each side of the target, shifted along r[0], r[3], r[6], the target's own x
    // axis, so the zones turn with the car.
    for (const float side : {1.0f, -1.0f}) {
      const float centre[3] = {base[0] + side * o * r[0], base[1] + side * o * r[3],
                               base[2] + side * o * r[6]};
      // Takes the target's rotation as well, so the player's car is tested against a box lined up
      // with the target and not with the world.
      if (IsCarInBox(p, centre, r, sx, 0.0f, sz, zone)) {
        Condition = 1;
        break;
      }
    }
  }
  if (Condition == 1) {
    HoldTimer += dt;
    if (HoldTimer >= HoldTime) {
      HoldTimer = 0.0f;
      Succeed();
    }
  } else {
    HoldTimer = 0.0f;
  }
}

void MissObj_Contact::Succeed() {
  State = kObjectiveSucceeded;
  ReleaseHudMarker(HudMarker);
}

bool MissObj_Contact::GetTimerInfo(float* elapsed, float* limit, int32_t* textNumber) {
  // Nothing is shown until the hold has begun; written as a negation, the test also turns down a
  // timer that is not a number.
  if (State != kObjectiveRunning || !(HoldTimer > 0.0f)) return false;
  return TimerInfo(HoldTimer, HoldTime, kTextHold, elapsed, limit, textNumber);
}

bool MissObj_Contact::GetTargetCar(int32_t* car, int32_t* flag) const {
  return TargetCarWhileRunning(*this, Target, car, flag);
}

bool MissObj_Contact::GetTargetPos(float* position, int32_t* flag) {
  return TargetPosWhileRunning(*this, Target, position, flag);
}

// Gives the target and the size factor that Update uses for its zones, so whoever draws them can
// match the test.
bool MissObj_Contact::GetContactTarget(int32_t* car, float* size) const {
  if (State != kObjectiveRunning) return false;
  *car = Target;
  *size = ContactSize;
  return true;
}

void MissObj_Contact::ReleaseRecords() {
  ReleaseHudMarker(HudMarker);
}

// ---- Marker --------------------------------------------------------------------------

void MissObj_Marker::Start() {
  // This kind has no Update of its own; the bar stays until ReleaseRecords closes it or the view's
  // list drops it.
  HudMarker = StartDistanceElement(*this, Target, 0.0f, 0.0f, kDistKeepBand);
}

bool MissObj_Marker::GetTargetCar(int32_t* car, int32_t* flag) const {
  return TargetCarWhileRunning(*this, Target, car, flag);
}

bool MissObj_Marker::GetTargetPos(float* position, int32_t* flag) {
  return TargetPosWhileRunning(*this, Target, position, flag);
}

void MissObj_Marker::ReleaseRecords() {
  ReleaseHudMarker(HudMarker);
}

// ---- Destroy -------------------------------------------------------------------------

MissObj_Destroy::MissObj_Destroy(int32_t target, float maxDistance, float timeLimit)
    : Target(target), MaxDistance(Rounded(maxDistance)), TimeLimit(timeLimit) {
  // On from construction, before Start, and off in ReleaseRecords. An earlier objective of this
  // kind must be released before a new one is built, or its release would switch the mode off for
  // the new one.
  RaceInfo.DestroyMode = 1;
}

void MissObj_Destroy::Start() {
  HudMarker = StartDistanceElement(*this, Target, 0.0f, MaxDistance, kDistKeepBand);
}

// Being too far is handled first and ends the step, so a wreck counts once the player is back in
// range.
void MissObj_Destroy::Update(float dt) {
  if (State != kObjectiveRunning) return;
  float d = 0.0f;
  if (!RoundedDistance(Target, &d)) return;
  Condition = 0;
  // A limit of 0 switches this test off. The distance is rounded: with MaxDistance 200, 200.4 is
  // still in range and 200.5 becomes 201 and is too far.
  if (MaxDistance > 0.0f && d > MaxDistance) Condition = 2;
  if (Condition == 2) {
    FarTimer += dt;
    if (FarTimer > TimeLimit) Fail();
    return;
  }
  // Time out of range does not add up over several trips; coming back once clears it.
  FarTimer = 0.0f;
  // Indexing directly is fine here because RoundedDistance has already failed for a target that is
  // not a car of the race.
  if (CarArray[Target].Wrecked) {
    State = kObjectiveSucceeded;
    ReleaseHudMarker(HudMarker);
  }
}

void MissObj_Destroy::Fail() {
  FarTimer = 0.0f;
  State = kObjectiveFailed;
  ReleaseHudMarker(HudMarker);
}

bool MissObj_Destroy::GetTimerInfo(float* elapsed, float* limit, int32_t* textNumber) {
  if (State != kObjectiveRunning || !(FarTimer > 0.0f)) return false;
  return TimerInfo(FarTimer, TimeLimit, kTextTooFar, elapsed, limit, textNumber);
}

bool MissObj_Destroy::GetTargetCar(int32_t* car, int32_t* flag) const {
  return TargetCarWhileRunning(*this, Target, car, flag);
}

bool MissObj_Destroy::GetTargetPos(float* position, int32_t* flag) {
  return TargetPosWhileRunning(*this, Target, position, flag);
}

void MissObj_Destroy::ReleaseRecords() {
  ReleaseHudMarker(HudMarker);
  RaceInfo.DestroyMode = 0;
}

// ---- Escape --------------------------------------------------------------------------

MissObj_Escape::MissObj_Escape(int32_t pursuer, float escapeDistance, float escapeTime, float catchDistance,
                               float catchTime)
    : Pursuer(pursuer),
      EscapeDistance(Rounded(escapeDistance)),
      EscapeTime(escapeTime),
      CatchDistance(catchDistance),
      CatchTime(catchTime) {}

void MissObj_Escape::Start() {
  // The bar runs from the escape distance down to the catch distance; a catch distance of 0 or
  // less means no catching, and the bar then ends at 0.
  HudMarker = StartDistanceElement(*this, Pursuer, EscapeDistance,
                                   CatchDistance > 0.0f ? CatchDistance : 0.0f, kDistEscape);
}

void MissObj_Escape::Update(float dt) {
  if (State != kObjectiveRunning) return;
  // Runs down before the distance is read, so the grace passes even in steps without a valid
  // distance.
  GraceTimer = std::max(GraceTimer - dt, 0.0f);
  float d = 0.0f;
  if (!RoundedDistance(Pursuer, &d)) return;
  Condition = 0;
  if (EscapeDistance > 0.0f && d > EscapeDistance) Condition = 1;
  // Tested last, so being caught wins if both limits hold. CatchDistance is not rounded but d is:
  // with 10.5, a d of 10 is too near and 11 is not.
  if (CatchDistance > 0.0f && d < CatchDistance && GraceTimer <= 0.0f) Condition = 2;
  if (Condition == 1) {
    // One timer serves both conditions, with Condition choosing the limit; it returns to 0 in the
    // band between the two distances.
    Timer += dt;
    if (Timer > EscapeTime) Succeed();
  } else if (Condition == 2) {
    Timer += dt;
    if (Timer > CatchTime) Fail();
  } else {
    Timer = 0.0f;
  }
}

void MissObj_Escape::Fail() {
  Timer = 0.0f;
  State = kObjectiveFailed;
  ReleaseHudMarker(HudMarker);
}

void MissObj_Escape::Succeed() {
  Timer = 0.0f;
  State = kObjectiveSucceeded;
  ReleaseHudMarker(HudMarker);
}

bool MissObj_Escape::GetTimerInfo(float* elapsed, float* limit, int32_t* textNumber) {
  if (State != kObjectiveRunning || !(Timer > 0.0f)) return false;
  // Condition is from the last Update and tells which of the two limits the shared timer is
  // running against.
  if (Condition == 2) return TimerInfo(Timer, CatchTime, kTextTooClose, elapsed, limit, textNumber);
  return TimerInfo(Timer, EscapeTime, kTextEscape, elapsed, limit, textNumber);
}

void MissObj_Escape::ReleaseRecords() {
  ReleaseHudMarker(HudMarker);
}

// ---- Hit count -----------------------------------------------------------------------

MissObj_HitCount::MissObj_HitCount(int32_t target, int32_t requiredHits)
    : Target(target), RequiredHits(requiredHits) {
  SuccessCount = 0;  // the hits themselves are counted
  // Tells the rest of the race which car's hits matter; the mode goes off in ReleaseRecords, while
  // the target number stays.
  RaceInfo.HitCountTarget = target;
  RaceInfo.HitCountMode = 1;
  // Hits from before the objective must not count. The zero also matches LastHits, so the first
  // Update does not add old hits to the goal statistic.
  if (AutoStruct* p = ObjectivePlayerCar(); p && target >= 0 && target < kCarSlots)
    p->Contacts.OpponentHits[target] = 0;
}

void MissObj_HitCount::Start() {
  HudMarker = StartDistanceElement(*this, Target, 0.0f, 0.0f, kDistKeepBand);
  // The cast relies on this element kind being a HUDElement_Info2. Without such a panel the
  // objective still runs, just without the count on screen.
  if (HUDElement* e = FindHudElement(Views[0].ViewHud, kHudKindInfoBottom)) {
    auto* panel = static_cast<HUDElement_Info2*>(e);
    panel->HitCar = PlayerCarIndex;
    panel->TargetCar = Target;
    panel->HitsRequired = RequiredHits;
  }
}

void MissObj_HitCount::Update(float dt) {
  (void)dt;
  const AutoStruct* p = ObjectivePlayerCar();
  // Target indexes OpponentHits, so its range is checked here against the size of the car array.
  if (State != kObjectiveRunning || !p || Target < 0 || Target >= kCarSlots) return;
  const int32_t c = p->Contacts.OpponentHits[Target];
  if (c != LastHits) {
    int32_t& stat = RaceInfo.GoalStats[GetGoalIndex()];
    // Adds just the new hits: going from 2 to 4 adds 2 to the statistic and fires one event that
    // carries the total, 4.
    stat += c - LastHits;
    FireOnHitCountCollision(PlayerCarIndex, Target, c);
    // The script may have replaced this objective in the event.
    if (CurrentObjective != this) return;
  }
  LastHits = c;
  // At least, not equal, because the count can jump past the goal within a step. Succeed is the
  // base class's here.
  if (c >= RequiredHits) {
    Condition = 1;
    Succeed();
  }
}

// Update does not call this; a failure of this kind has to come from outside.
void MissObj_HitCount::Fail() {
  State = kObjectiveFailed;
  ReleaseHudMarker(HudMarker);
}

bool MissObj_HitCount::GetTargetCar(int32_t* car, int32_t* flag) const {
  return TargetCarWhileRunning(*this, Target, car, flag);
}

bool MissObj_HitCount::GetTargetPos(float* position, int32_t* flag) {
  return TargetPosWhileRunning(*this, Target, position, flag);
}

void MissObj_HitCount::ReleaseRecords() {
  ReleaseHudMarker(HudMarker);
  RaceInfo.HitCountMode = 0;
}

// ---- Observe and follow --------------------------------------------------------------

MissObj_Observe::MissObj_Observe(int32_t target, float minDistance, float maxDistance, float tooCloseTime,
                                 float tooFarTime, bool observe, bool showBand)
    : Target(target),
      MinDistance(Rounded(minDistance)),
      MaxDistance(Rounded(maxDistance)),
      TooCloseTime(tooCloseTime),
      TooFarTime(tooFarTime),
      ObserveFlag(observe ? 1 : 0),
      ShowBand(showBand ? 1 : 0) {}

void MissObj_Observe::Start() {
  // With ShowBand the bar covers just the near limit, from 0 to MinDistance, in the escape mode;
  // otherwise it spans both limits.
  if (ShowBand)
    HudMarker = StartDistanceElement(*this, Target, 0.0f, MinDistance, kDistEscape);
  else
    HudMarker = StartDistanceElement(*this, Target, MinDistance, MaxDistance, kDistKeepBand);
}

// Condition holds the reason: 1 too close, 2 too far, 3 touched the target, 4 siren on. Fail
// leaves it as it is, so the reason can still be read afterwards.
void MissObj_Observe::Update(float dt) {
  if (State != kObjectiveRunning) return;
  float d = 0.0f;
  if (!RoundedDistance(Target, &d)) return;
  Condition = 0;
  if (MinDistance > 0.0f && d < MinDistance) Condition = 1;
  if (MaxDistance > 0.0f && d > MaxDistance) Condition = 2;
  if (Condition > 0) {
    Timer += dt;
    // With limits 20 and 100, the rounded distances 20 to 100 are allowed, ends included. The
    // timer must pass the limit of the side the player is on now.
    if (Timer > (Condition == 1 ? TooCloseTime : TooFarTime)) Fail();
  } else {
    Timer = 0.0f;
  }
  const AutoStruct* p = ObjectivePlayerCar();
  // The state is tested again because the timer may just have failed the objective, and its reason
  // must not be overwritten.
  if (State == kObjectiveRunning && ObserveFlag && p && p->Controls.SirenMode != 0) {
    Condition = 4;
    Fail();
  }
}

void MissObj_Observe::OnCarCollision(int32_t carA, int32_t carB, float strength) {
  (void)strength;
  // The two cars may be reported in either order. Condition is the one from the last Update, so a
  // touch fails the objective just when that step found the player too close; with MinDistance 0 a
  // touch has no effect.
  const bool pair = (carA == PlayerCarIndex && carB == Target) || (carA == Target && carB == PlayerCarIndex);
  if (!pair || State != kObjectiveRunning || Condition != 1) return;
  Condition = 3;
  Fail();
}

void MissObj_Observe::Fail() {
  Timer = 0.0f;
  State = kObjectiveFailed;
  ReleaseHudMarker(HudMarker);
}

bool MissObj_Observe::GetTimerInfo(float* elapsed, float* limit, int32_t* textNumber) {
  if (State != kObjectiveRunning || !(Timer > 0.0f)) return false;
  if (Condition == 1) return TimerInfo(Timer, TooCloseTime, kTextTooClose, elapsed, limit, textNumber);
  return TimerInfo(Timer, TooFarTime, kTextTooFar, elapsed, limit, textNumber);
}

bool MissObj_Observe::GetTargetCar(int32_t* car, int32_t* flag) const {
  return TargetCarWhileRunning(*this, Target, car, flag);
}

bool MissObj_Observe::GetTargetPos(float* position, int32_t* flag) {
  return TargetPosWhileRunning(*this, Target, position, flag);
}

void MissObj_Observe::ReleaseRecords() {
  ReleaseHudMarker(HudMarker);
}

// ---- Stop ----------------------------------------------------------------------------

MissObj_Stop::MissObj_Stop(int32_t target, float maxDistance, float tooFarTime, float stopTime,
                           float reaction)
    : Target(target), MaxDistance(Rounded(maxDistance)), TooFarTime(tooFarTime), StopTime(stopTime) {
  // The target's AI learns who is stopping it already at construction, before Start.
  if (AutoStruct* t = CarAt(target)) {
    t->Ai.KiStopper = PlayerCarIndex;
    t->Ai.KiReactionTime = reaction;
  }
}

void MissObj_Stop::Start() {
  HudMarker = StartDistanceElement(*this, Target, 0.0f, MaxDistance, kDistKeepBand);
}

void MissObj_Stop::Update(float dt) {
  AutoStruct* t = CarAt(Target);
  if (!t) return;
  // Both AI switches are cleared before the state test and set again below where they apply, so
  // the first Update after the end leaves them off.
  t->Ai.KiSpinEnabled = 0;
  t->Ai.KiNoRespawn = 0;
  if (State != kObjectiveRunning) return;
  t->Ai.KiSpinEnabled = 1;
  float d = 0.0f;
  if (!RoundedDistance(Target, &d)) return;
  Condition = 0;
  if (MaxDistance > 0.0f && d > MaxDistance) Condition = 2;
  if (Condition == 2) {
    // Falling out of range also breaks the stand, so the stop time has to be served in one piece.
    StopTimer = 0.0f;
    FarTimer += dt;
    if (FarTimer > TooFarTime) Fail();
    return;
  }
  FarTimer = 0.0f;
  // The distance is rounded, so the real limit is 7.5 units: 7.4 becomes 7 and counts, 7.5 becomes
  // 8 and does not.
  if (d < kStopRange && t->State.Speed < kStandingSpeed) {
    Condition = 1;
    t->Ai.KiNoRespawn = 1;
    StopTimer += dt;
    if (StopTimer > StopTime) Succeed();
  } else {
    StopTimer = 0.0f;
  }
}

void MissObj_Stop::Fail() {
  FarTimer = StopTimer = 0.0f;
  State = kObjectiveFailed;
  ReleaseHudMarker(HudMarker);
}

void MissObj_Stop::Succeed() {
  // Success also flags the target itself as out; Fail leaves its flags alone.
  if (AutoStruct* t = CarAt(Target)) t->Flags |= CF_Out;
  FarTimer = StopTimer = 0.0f;
  State = kObjectiveSucceeded;
  ReleaseHudMarker(HudMarker);
}

bool MissObj_Stop::GetTimerInfo(float* elapsed, float* limit, int32_t* textNumber) {
  // No state test is needed, as Fail and Succeed zero both timers. Update clears one whenever it
  // advances the other, so at most one is above 0.
  if (FarTimer > 0.0f) return TimerInfo(FarTimer, TooFarTime, kTextTooFar, elapsed, limit, textNumber);
  if (StopTimer > 0.0f) return TimerInfo(StopTimer, StopTime, kTextHold, elapsed, limit, textNumber);
  return false;
}

bool MissObj_Stop::GetTargetCar(int32_t* car, int32_t* flag) const {
  return TargetCarWhileRunning(*this, Target, car, flag);
}

bool MissObj_Stop::GetTargetPos(float* position, int32_t* flag) {
  return TargetPosWhileRunning(*this, Target, position, flag);
}

void MissObj_Stop::ReleaseRecords() {
  ReleaseHudMarker(HudMarker);
  // Checks the array size and not the race's car count, so the switches are cleared even if the
  // race now has fewer cars.
  if (Target >= 0 && Target < kCarSlots) {
    CarArray[Target].Ai.KiSpinEnabled = 0;
    CarArray[Target].Ai.KiNoRespawn = 0;
  }
}
