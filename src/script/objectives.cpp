#include "script/objectives.h"

#include <lauxlib.h>
#include <lua.h>
#include <strings.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "frame/data/data_set.h"
#include "frame/debug_log.h"
#include "hud/event_text.h"
#include "hud/hud_startup.h"
#include "script/lua_binding.h"
#include "script/objective_kinds.h"
#include "script/race_info_class.h"
#include "script/script_events.h"
#include "state/car_record.h"
#include "state/engine_frame.h"
#include "state/engine_link.h"
#include "state/race_info.h"
#include "state/race_rules.h"

namespace {

// Objectives replaced while an objective's step was running: settled and
// released already, deleted once no step runs.
std::vector<std::unique_ptr<BaseMissObjective>> RetiredObjectives;
int32_t ObjectiveStepDepth = 0;

// Marks an objective's step (its Update and the events that follow it) for
// as long as it lives.
struct ObjectiveStep {
  ObjectiveStep() { ++ObjectiveStepDepth; }
  ~ObjectiveStep() {
    if (--ObjectiveStepDepth == 0) RetiredObjectives.clear();
  }
};

bool GoalInRange(int32_t goal) {
  return goal >= 0 && goal < kGoalCount;
}

// ---- SetObjective's parameters -------------------------------------------------------

enum ObjectiveType {
  kObserve,
  kFollow,
  kEscape,
  kDestroy,
  kStop,
  kHitCount,
  kContact,
  kMarker,
  kWaypoint,
  kTypes
};
constexpr const char* kTypeNames[kTypes] = {"Observe",  "Follow",  "Escape", "Destroy", "Stop",
                                            "HitCount", "Contact", "Marker", "Waypoint"};
// The types that only a free-mode race (race type 20) knows.
constexpr bool kNeedsFreeMode[kTypes] = {false, false, false, true, true, true, true, false, true};
constexpr int32_t kFreeMode = 20;

[[noreturn]] void Raise(lua_State* L, const char* format, const char* type) {
  lua_pushfstring(L, format, type);
  lua_error(L);
  std::abort();  // lua_error does not return
}

// Truncation toward zero into the int32 range; a value outside it (or not a
// number) gives the smallest int32, which no check accepts.
int32_t Truncated(lua_Number v) {
  if (!(v > -2147483649.0 && v < 2147483648.0)) return INT32_MIN;
  return int32_t(v);
}

bool ValidCar(int32_t car) {
  return car >= 1 && car < CarCount;
}

// The parameters after the type: argument 3 on.
struct Params {
  lua_State* L;
  int count;
  bool AllNumbers(int n) const {
    for (int i = 0; i < n; ++i)
      if (lua_type(L, 3 + i) != LUA_TNUMBER) return false;
    return true;
  }
  bool AllConvertible(int n) const {
    for (int i = 0; i < n; ++i)
      if (!lua_isnumber(L, 3 + i)) return false;
    return true;
  }
  lua_Number Number(int i) const { return lua_tonumber(L, 3 + i); }
  float Float(int i) const { return float(Number(i)); }
  int32_t Int(int i) const { return Truncated(Number(i)); }
};

// The type's index, or -1.
int TypeOf(lua_State* L) {
  const int t = lua_type(L, 2);
  if (t != LUA_TSTRING && t != LUA_TNUMBER) return -1;
  lua_pushvalue(L, 2);  // a copy: converting a number does not touch the argument
  const char* text = lua_tostring(L, -1);
  int type = -1;
  for (int i = 0; i < kTypes && text; ++i)
    if (strcasecmp(text, kTypeNames[i]) == 0) type = i;
  lua_pop(L, 1);
  return type;
}

// Reads and checks the parameters of objective type `type` (raising the
// script error of a bad call) and returns the maker of the objective: the
// objective is made only after the current one has gone, so that what the
// new one sets in other records (the active route, the race's modes) is not
// undone by the old one's release.
using ObjectiveMaker = std::function<BaseMissObjective*()>;
ObjectiveMaker MakeObjective(lua_State* L, int type, const Params& p) {
  RaceInfoRecord& r = RaceInfo;
  const char* name = kTypeNames[type];
  auto wrongCount = [&]() { Raise(L, "Wrong number of Params for SetObjective(\"%s\")\n", name); };
  auto wrongTypes = [&]() { Raise(L, "Wrong Param types for SetObjective(\"%s\")\n", name); };
  auto invalid = [&]() { Raise(L, "Invalid Params for SetObjective(\"%s\")\n", name); };
  const int n = p.count;
  const bool shortForm = n == 1;
  const int32_t target = shortForm ? Truncated(lua_tonumber(L, 3)) : 0;
  switch (type) {
    case kObserve:
    case kFollow: {
      float minD, closeT, maxD, farT;
      int32_t car;
      bool band = false;
      if (shortForm) {
        minD = r.ObjMinDistance, closeT = r.ObjMinTime, maxD = r.ObjMaxDistance, farT = r.ObjMaxTime;
        car = target;
      } else {
        if (n != 5 && !(type == kFollow && n == 6)) wrongCount();
        if (!p.AllNumbers(5)) wrongTypes();
        r.ObjectiveTarget = car = p.Int(0);
        r.ObjMinDistance = minD = p.Float(1);
        r.ObjMinTime = closeT = p.Float(2);
        r.ObjMaxDistance = maxD = p.Float(3);
        r.ObjMaxTime = farT = p.Float(4);
        band = n == 6 && lua_type(L, 8) == LUA_TBOOLEAN && lua_toboolean(L, 8);
      }
      if (!ValidCar(car) || !(closeT >= 0.0f) || !(farT >= 0.0f) || minD == maxD ||
          (minD >= maxD && maxD > 0.0f))
        invalid();
      return [=] { return new MissObj_Observe(car, minD, maxD, closeT, farT, type == kObserve, band); };
    }
    case kEscape: {
      float escapeD, escapeT, catchD = 0.0f, catchT = 0.0f;
      int32_t car;
      if (shortForm) {
        escapeD = r.ObjMaxDistance, escapeT = r.ObjMaxTime;
        car = target;
      } else {
        if (n != 3 && n != 5) wrongCount();
        if (!p.AllNumbers(n)) wrongTypes();
        r.ObjectiveTarget = car = p.Int(0);
        r.ObjMaxDistance = escapeD = p.Float(1);
        r.ObjMaxTime = escapeT = p.Float(2);
        if (n == 5) catchD = p.Float(3), catchT = p.Float(4);
        r.ObjMinDistance = catchD;
        r.ObjMinTime = catchT;
      }
      if (!ValidCar(car) || !(escapeT >= 0.0f) || !(escapeD > 0.0f)) invalid();
      return [=] { return new MissObj_Escape(car, escapeD, escapeT, catchD, catchT); };
    }
    case kDestroy: {
      float maxD, limit;
      int32_t car;
      if (shortForm) {
        maxD = r.ObjMaxDistance, limit = r.ObjMaxTime;
        car = target;
      } else {
        if (n != 3) wrongCount();
        if (!p.AllNumbers(3)) wrongTypes();
        r.ObjectiveTarget = car = p.Int(0);
        r.ObjMaxDistance = maxD = p.Float(1);
        r.ObjMaxTime = limit = p.Float(2);
      }
      if (!ValidCar(car) || !(limit >= 0.0f) || !(maxD > 0.0f)) invalid();
      return [=] { return new MissObj_Destroy(car, maxD, limit); };
    }
    case kStop: {
      float maxD, farT, stopT, reaction;
      int32_t car;
      if (shortForm) {
        maxD = r.ObjMaxDistance, farT = r.ObjMaxTime, stopT = r.StopTime, reaction = r.StopReaction;
        car = target;
      } else {
        if (n != 7) wrongCount();
        if (!p.AllNumbers(7)) wrongTypes();
        r.ObjectiveTarget = car = p.Int(0);
        r.ObjMaxDistance = maxD = p.Float(1);
        r.ObjMaxTime = farT = p.Float(2);
        r.StopReaction = reaction = p.Float(3);
        r.StopTime = stopT = p.Float(4);
        const int32_t oppLimit = p.Int(5), ownLimit = p.Int(6);
        r.GoalValue[kGoalMaxOppDamage] = oppLimit;
        r.GoalEnabled[kGoalMaxOppDamage] = p.Number(5) > 0;
        if (p.Number(6) > 0) {
          r.GoalValue[kGoalMaxCarDamage] = ownLimit;
          r.GoalEnabled[kGoalMaxCarDamage] = 1;
        }
      }
      if (!ValidCar(car) || !(farT >= 0.0f) || !(maxD >= 0.0f) || !(stopT >= 0.0f)) invalid();
      return [=] { return new MissObj_Stop(car, maxD, farT, stopT, reaction); };
    }
    case kHitCount: {
      int32_t hits;
      int32_t car;
      if (shortForm) {
        hits = r.GoalValue[kGoalMinOppHitCount];
        car = target;
      } else {
        if (n != 4) wrongCount();
        if (!p.AllNumbers(4)) wrongTypes();
        r.ObjectiveTarget = car = p.Int(0);
        hits = p.Int(1);
        r.GoalValue[kGoalMaxOppDamage] = p.Int(2);
        r.GoalEnabled[kGoalMaxOppDamage] = p.Int(2) > 0;
        r.GoalValue[kGoalMaxCarDamage] = p.Int(3);
        r.GoalEnabled[kGoalMaxCarDamage] = p.Int(3) > 0;
      }
      if (!shortForm) r.HitCountTarget = car;
      if (!ValidCar(car) || hits < 1) invalid();
      return [=] { return new MissObj_HitCount(car, hits); };
    }
    case kContact: {
      float hold, size;
      int32_t car;
      if (shortForm) {
        hold = r.StopTime, size = r.ContactSize;
        car = target;
      } else {
        if (n != 3) wrongCount();
        if (!p.AllNumbers(3)) wrongTypes();
        r.ObjectiveTarget = car = p.Int(0);
        r.StopTime = hold = p.Float(1);
        r.ContactSize = size = p.Float(2) * 0.01f;
      }
      if (!ValidCar(car) || !(hold > 0.0f) || !(size > 0.0f)) invalid();
      return [=] { return new MissObj_Contact(car, hold, size); };
    }
    case kMarker: {
      if (!shortForm) wrongCount();
      if (!ValidCar(target)) invalid();
      return [=] { return new MissObj_Marker(target); };
    }
    case kWaypoint: {
      if (n != 3 && n != 5) wrongCount();
      if (!p.AllConvertible(n)) wrongTypes();
      const int32_t route = p.Int(0), start = n == 5 ? p.Int(3) : 0, limit = n == 5 ? p.Int(4) : 0;
      const float timeLimit = p.Float(1), wait = p.Float(2);
      if (route < 1 || !(timeLimit >= 0.0f) || !(wait >= 0.0f) || start < 0 || limit < 0) invalid();
      return [=] { return new MissObj_WayPoint(route - 1, limit, wait, timeLimit, start); };
    }
    default:
      return [] { return static_cast<BaseMissObjective*>(nullptr); };
  }
}

// Goal names of the failure reports, in the order they are reported.
struct ReportedGoal {
  int32_t goal;
  const char* name;
};
constexpr ReportedGoal kReportOrder[] = {{kGoalRaceTimeTotal, "TimeOut"},
                                         {kGoalMaxCarDamage, "MaxDamagePlayer"},
                                         {kGoalMaxOppDamage, "MaxDamageOpponent"},
                                         {kGoalMaxDamageCaused, "MaxDamageCaused"}};

// The data-set text of the mission's failure message.
constexpr int32_t kTextMissionFailed = 575;

AutoStruct* GoalCar(int32_t index) {
  return index >= 0 && index < CarCount && index < kCarSlots ? &CarArray[index] : nullptr;
}

// The car of the race at start (or race) position `position`; null when none.
const AutoStruct* CarAtStartPosition(int32_t position) {
  for (int32_t i = 0; i < CarCount && i < kCarSlots; ++i)
    if (RaceInfo.Entries[i].StartPos == position) return &CarArray[i];
  return nullptr;
}

// The player's race ends as failed (the race rules end it).
void FailPlayer(AutoStruct& c) {
  if (!(c.Flags & CF_Finished)) DebugLog("Mission goals: the player's race is failed\n");
  c.Flags |= CF_Out | CF_Finished;
  c.Camera.ChaseState = 1;
}

// The running objective's part of the step. False when the objective was
// replaced during it.
void StepObjective(const AutoStruct& c, bool* objectiveFailed) {
  BaseMissObjective* o = CurrentObjective;
  if (!o) return;
  ObjectiveStep step;
  if ((c.Flags & CF_Finished) && o->State == kObjectiveRunning) o->State = o->ReportedState = kObjectiveEnded;
  if (!o->Started) {
    o->Start();
    o->Started = 1;
  }
  o->Update(FrameTime);
  if (CurrentObjective != o || o->State == o->ReportedState) return;
  o->ReportedState = o->State;
  if (RaceInfo.Mission && o->Permanent) {
    const int32_t goal = o->GetGoalIndex();
    if (o->State == kObjectiveSucceeded && GoalInRange(goal)) RaceInfo.GoalStats[goal] += o->SuccessCount;
    if (o->State == kObjectiveFailed) *objectiveFailed = true;
  }
  const int32_t state = o->State, condition = o->Condition;
  DebugLog("Objective: state %d (condition %d)\n", int(state), int(condition));
  FireOnStateChanged(state, condition);
}

// The goals that can be broken during the race, for the player's car `c`.
void EvaluateGoals(const AutoStruct& c) {
  RaceInfoRecord& r = RaceInfo;
  for (uint8_t& met : r.GoalMet) met = 1;
  const int32_t p = c.SlotIndex;
  const bool handedOver = RaceType == 16 && HandoverDone;
  // Goal 0: a place ahead of the one asked for, held by a car that has finished.
  if (r.GoalEnabled[kGoalMinPlacement] && c.Race.Position > r.GoalValue[kGoalMinPlacement]) {
    for (int32_t i = 0; i < CarCount && i < kCarSlots; ++i)
      if (CarArray[i].Race.Position == r.GoalValue[kGoalMinPlacement] && (CarArray[i].Flags & CF_Finished))
        r.GoalMet[kGoalMinPlacement] = 0;
  }
  // Goal 2: the player's damage (after a relay hand-over the car handed over).
  if (r.GoalEnabled[kGoalMaxCarDamage]) {
    const AutoStruct* before = handedOver ? GoalCar(p - 1) : nullptr;
    const float d = before ? before->Race.Damage : c.Race.Damage;
    if (std::floor(d) > float(r.GoalValue[kGoalMaxCarDamage])) {
      r.GoalMet[kGoalMaxCarDamage] = 0;
      RaceEventFlags |= kRaceEventOwnDamage;
    }
  }
  if (r.GoalEnabled[kGoalMaxDamageCaused] && r.DamageCaused > r.GoalValue[kGoalMaxDamageCaused]) {
    r.GoalMet[kGoalMaxDamageCaused] = 0;
    RaceEventFlags |= kRaceEventFailureShown;
  }
  // Goal 10, whether enabled or not, by the race type.
  bool kills = true;
  if (RaceType == 20 || RaceType == 3) {
    kills = !(CurrentObjective && CurrentObjective->State == kObjectiveFailed);
  } else if (RaceType == 8) {
    const AutoStruct* first = CarAtStartPosition(1);
    if (r.Entries[p].StartPos != 1 && first && (first->Flags & CF_Finished)) kills = false;
  } else if (RaceType != 16) {
    int32_t n = r.GoalValue[kGoalNumOppKills];
    if (n > 0 || RaceType == 13) {
      if (n == 0) n = CarCount - 1;
      for (int32_t i = 0; i <= n && i < CarCount && i < kCarSlots; ++i)
        if (i != p && (CarArray[i].Flags & CF_Finished)) kills = false;
    }
  }
  r.GoalMet[kGoalNumOppKills] = kills;
  // Goal 11: no opponent above the damage limit.
  if (r.GoalEnabled[kGoalMaxOppDamage]) {
    const int32_t skip = handedOver ? p - 1 : p;
    for (int32_t i = 0; i < CarCount && i < kCarSlots; ++i)
      if (i != skip && std::floor(CarArray[i].Race.Damage) > float(r.GoalValue[kGoalMaxOppDamage]))
        r.GoalMet[kGoalMaxOppDamage] = 0;
  }
  // Goal 3: the race time since the first lap, in tenths.
  if (r.GoalEnabled[kGoalRaceTimeTotal] &&
      (std::floor(c.Race.DrivingTime * 10.0f) > float(r.GoalValue[kGoalRaceTimeTotal]) || c.Wrecked))
    r.GoalMet[kGoalRaceTimeTotal] = 0;
  // Goal 4: the slowest lap, in tenths.
  if (r.GoalEnabled[kGoalSlowestLap])
    r.GoalMet[kGoalSlowestLap] =
        std::floor(c.Rules.SlowestLapTime * 10.0f) <= float(r.GoalValue[kGoalSlowestLap]);
}

// The failure message once per race: a running objective fails with it.
void ShowFailureMessage(AutoStruct& c) {
  RaceInfoRecord& r = RaceInfo;
  if (!r.GoalMessagePending) return;
  if (BaseMissObjective* o = CurrentObjective;
      o && o->State != kObjectiveSucceeded && o->State != kObjectiveFailed)
    o->State = o->ReportedState = kObjectiveFailed;
  r.GoalMessagePending = 0;
  const int language = g_HudHooks.frontEndLanguage ? g_HudHooks.frontEndLanguage() : -1;
  const KTB::CF_NDDataSet* ds = EngineLink.DataSet;
  if (ds && language >= 0) {
    const KTB::CF_NDCell& cell = ds->GetCellAt(0, language, kTextMissionFailed);
    PostCarEventText(&c, cell.IsNull() ? "" : cell.GetText());
  }
  RaceEventFlags |= kRaceEventFailureShown;
}

}  // namespace

int SetObjectiveImpl(lua_State* L, bool permanent) {
  CheckBoundRecord(L, 1, RaceInfoClass);
  const int n = lua_gettop(L) - 2;
  if (n < 0) {
    lua_pushstring(L, "Not enough Params for SetObjective()\n");
    lua_error(L);
  }
  const int type = TypeOf(L);
  if (type < 0) {
    lua_pushvalue(L, 2);
    const char* text = lua_tostring(L, -1);
    Raise(L, "Unknown type \"%s\" for SetObjective()\n", text ? text : luaL_typename(L, 2));
  }
  if (kNeedsFreeMode[type] && RaceType != kFreeMode)
    Raise(L, "RaceMode must be #20 for SetObjective(\"%s\")\n", kTypeNames[type]);
  const ObjectiveMaker make = MakeObjective(L, type, Params{L, n});
  DebugLog("SetObjective: %s%s\n", kTypeNames[type], permanent ? "" : " (temporary)");
  SetCurrentObjective(nullptr, false);
  SetCurrentObjective(make(), permanent);
  return 0;
}

void FinishCurrentObjective() {
  BaseMissObjective* o = CurrentObjective;
  if (!o || !o->Permanent || o->State == kObjectiveSucceeded || o->State == kObjectiveFailed) return;
  o->State = o->ReportedState = o->IsAchieved() ? kObjectiveSucceeded : kObjectiveFailed;
  DebugLog("Objective: settled as %s\n", o->State == kObjectiveSucceeded ? "achieved" : "failed");
  const int32_t goal = o->GetGoalIndex();
  if (o->State == kObjectiveSucceeded && GoalInRange(goal)) RaceInfo.GoalStats[goal] += o->SuccessCount;
}

void SetCurrentObjective(BaseMissObjective* objective, bool permanent) {
  if (BaseMissObjective* old = CurrentObjective) {
    FinishCurrentObjective();
    old->Release();
    CurrentObjective = nullptr;
    if (ObjectiveStepDepth > 0)
      RetiredObjectives.emplace_back(old);
    else
      delete old;
  }
  CurrentObjective = objective;
  if (objective) objective->Permanent = permanent ? 1 : 0;
}

void CloseCurrentObjective() {
  SetCurrentObjective(nullptr, false);
}

bool CurrentObjectiveMarker(float* position, int32_t* flag) {
  return CurrentObjective && CurrentObjective->GetTargetPos(position, flag);
}

bool CurrentObjectiveTargetCar(int32_t* car) {
  int32_t flag = 0;
  return CurrentObjective && CurrentObjective->GetTargetCar(car, &flag);
}

void ObjectiveOnCarCollision(int32_t carA, int32_t carB, float strength) {
  if (CurrentObjective) CurrentObjective->OnCarCollision(carA, carB, strength);
}

void UpdateMissionGoals() {
  AutoStruct* c = GoalCar(PlayerCarIndex);
  if (!c) return;
  // 1. The objective.
  bool objectiveFailed = false;
  StepObjective(*c, &objectiveFailed);
  // 2. and 3.
  if ((c->Flags & CF_Finished) || !RaceInfo.Mission) return;
  EvaluateGoals(*c);
  RaceInfoRecord& r = RaceInfo;
  bool allMet = true;
  for (const uint8_t met : r.GoalMet) allMet = allMet && met;
  // 4.
  if (!objectiveFailed && allMet) return;
  // 5. One report per step, in a fixed order of the goals; a reported limit
  // that is still broken fails the player.
  bool anyBroken = false;
  for (const ReportedGoal& g : kReportOrder) {
    if (r.GoalMet[g.goal]) continue;
    anyBroken = true;
    if (r.GoalReported[g.goal]) continue;
    r.GoalReported[g.goal] = 1;
    DebugLog("Mission goals: %s\n", g.name);
    if (!FireOnFailure(g.name)) FailPlayer(*c);
    anyBroken = false;  // reported this step: not yet failed for it
    break;
  }
  if (anyBroken) FailPlayer(*c);
  // 6.
  ShowFailureMessage(*c);
}
