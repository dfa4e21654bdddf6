/*
 * Turns the front end's setup and the profile's options into the records the race reads: RaceInfo,
 * GameSwitches, PlayerCarIndex and RaceType. The hand-over clears RaceInfo, applies the options,
 * copies the fields and car entries, and applies the mission parameters last, because they read
 * goals and laps copied just before. The options can also be applied alone, as when a paused race
 * resumes, and then work on the RaceInfo already there. Setup numbers that could run out of range
 * are checked, and a bad one is logged and replaced.
 */
#include "race/race_handover.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "audio/volumes.h"
#include "frame/debug_log.h"
#include "frame/input.h"
#include "render/models/mox_model.h"
#include "state/car_record.h"
#include "state/engine_link.h"
#include "state/profile.h"
#include "state/race_info.h"
#include "state/race_setup.h"
#include "state/race_state.h"
#include "state/views.h"

namespace {

constexpr float kKmhToMph = 0.6214268f;
constexpr const char* kPlate = "NX-RV7204";

// Rounds to the nearest whole number by adding a half before the floor: 80 km/h gives 49.71 + 0.5,
// so 50 mph, and 100 gives 62.14 + 0.5, so 62.
int32_t ToMph(int32_t kmh) {
  return int32_t(std::floor(float(kmh) * kKmhToMph + 0.5f));
}

// `value` when it lies in lo..hi, else `fallback` with a log line.
int32_t Checked(const char* what, int32_t value, int32_t lo, int32_t hi, int32_t fallback) {
  // Both bounds are accepted. The fallback is not checked itself, so a caller must pass one that
  // fits.
  if (value >= lo && value <= hi) return value;
  DebugLog("RaceSetup: %s %d outside %d..%d, using %d\n", what, value, lo, hi, fallback);
  return fallback;
}

}  // namespace

// Without a profile, or with a number outside the options, the answer is 0, so callers need no
// check of their own.
int32_t ProfileRaceOption(int n) {
  const Profile* p = CurrentProfile;
  return p && n >= 0 && n < kRaceOptionCount ? p->RaceOption(n) : 0;
}

int32_t ProfileGameOption(int n) {
  const Profile* p = CurrentProfile;
  return p && n >= 0 && n < kGameOptionCount ? p->GameOption(n) : 0;
}

// Reads SpeedUnitMph, so the unit has to be set first. Each limit is worked out anew from
// GoalValue, which stays in km/h, so repeated calls never convert a speed twice. A guarded limit
// keeps its earlier value while its goal is off.
void ApplyMissionParameters() {
  RaceInfoRecord& r = RaceInfo;
  const bool mph = GameSwitches.SpeedUnitMph != 0;
  if (r.GoalEnabled[6]) r.Goal6SpeedLimit = mph ? ToMph(r.GoalValue[6]) : r.GoalValue[6];
  if (r.GoalEnabled[3]) r.Goal3Limit = r.GoalValue[3];
  if (r.GoalEnabled[5]) r.Goal5Limit = mph ? ToMph(r.GoalValue[5]) : r.GoalValue[5];
  if (r.GoalEnabled[7]) r.Goal7Limit = r.GoalValue[7];
  if (r.GoalEnabled[4] && r.TotalLaps > 1) r.StartDelay = 300;
  if (r.GoalEnabled[kGoalMaxOppDamage]) r.Goal11Damage = float(r.GoalValue[kGoalMaxOppDamage]);
  if (r.GoalEnabled[kGoalMinRampJumps]) r.NumRamps = r.GoalValue[kGoalMinRampJumps];
  if (r.GoalEnabled[kGoalMinTankBooms]) r.TankBoomTarget = r.GoalValue[kGoalMinTankBooms];
  r.Goal12Value = float(r.GoalValue[12]);
  if (r.GoalEnabled[kGoalMaxDamageCaused]) r.DamageCausedLimit = r.GoalValue[kGoalMaxDamageCaused];
}

void ApplyGameOptions(uint8_t raceLoaded) {
  GameSwitchesRecord& s = GameSwitches;
  for (int port = 0; port < 4; ++port) {
    const InputDevice* device = InputPorts[port].device;
    // A port without a device gets no automatic reverse.
    s.AutoReverse[port] = device && device->autoReverse != 0;
  }
  s.SplitSideBySide = ProfileRaceOption(kRaceOptionSplitSideBySide) != 0;
  CameraViewMode[0] = ProfileGameOption(3);
  s.MirrorOn = ProfileGameOption(8) != 0;
  s.MinimapOn = ProfileGameOption(6) != 0;
  s.SpeedUnitMph = ProfileGameOption(7) != 0;
  // Placed right after the speed unit is taken, so a unit changed in the pause menu reaches the
  // limits when the race resumes.
  ApplyMissionParameters();
  s.SpeedAssist = ProfileGameOption(1);
  s.DrivetrainSwitch = ProfileGameOption(2) != 0;
  const RaceSetup* setup = CurrentRaceSetup;
  if (setup) RaceInfo.OppStrength2 = setup->OppStrength;
  s.DisplaySwitch = ProfileGameOption(4) != 0;
  s.SectionDisplayMode = s.DisplaySwitch ? 2 : 0;
  if (setup) {
    RaceInfo.ArcadeLevel = setup->Arcade;
    RaceInfo.TrafficDensity = setup->Traffic;
  }
  // Inverted: a stored 0 turns this switch on, which is also the result without a profile.
  s.DrivetrainSwitch2 = ProfileGameOption(0) == 0;
  // Damage is always on in the career's races, else the player chooses.
  const int32_t frontEndMode = setup ? setup->FrontEndMode : kFrontEndCase;
  // Without a setup the mode counts as kFrontEndCase, so damage is on then too.
  s.DamageOn =
      frontEndMode == kFrontEndCase || frontEndMode == kFrontEndCareer ? 1 : ProfileRaceOption(1) != 0;
  s.OpponentIndicator = ProfileGameOption(5) != 0;
  s.AutoRewind = ProfileGameOption(9) != 0;
  // A resuming race and the end of the load pass 0 to get the volumes applied; the hand-over
  // passes the real flag.
  if (!raceLoaded) ApplyVolumeOptions(-1.0f);
}

void CopyRaceSetupToRaceInfo(RaceSetup& setup) {
  // 1. The first player's input port: the GUI controller's current port.
  const int32_t port = EngineLink.ControllerPort;
  if (CurrentProfile) CurrentProfile->SetRaceOption(kRaceOptionPlayerPort, port);
  if (port >= 0 && port <= 3) SelectInputPort(port);

  // 2. and 3.
  RaceInfoRecord& r = RaceInfo;
  // Cleared before any field is written, so nothing of the last race survives. The options below
  // therefore see no enabled goals yet, which is why step 6 applies the mission parameters again.
  r = RaceInfoRecord{};
  ApplyGameOptions(RaceLoaded.load());

  // 4. The fields.
  std::snprintf(r.ScenarioName, sizeof r.ScenarioName, "%s", setup.Scenario.c_str());
  r.ScenarioClass = 0;
  r.ScenarioVariant = -1;
  r.TrackNumber = setup.TrackNumber;
  r.StartColumn = 1;
  // The corrected mode is written back to the setup, so setup and record agree.
  setup.RaceMode = Checked("race mode", setup.RaceMode, 1, 21, 1);
  const int32_t mode = setup.RaceMode;  // as handed over, before the conversions
  r.RaceMode = mode;
  if (mode == 21) {
    setup.RaceMode = r.RaceMode = 1;
    r.SplitScreen = 1;
  } else if (mode == 19) {
    setup.RaceMode = r.RaceMode = 3;
    r.FreeWaypoint = 1;
  }
  // An out-of-range count is clamped, not reset: -1 becomes 0, and a count above kRaceCarSlots
  // becomes kRaceCarSlots.
  r.CarCount =
      Checked("car count", setup.CarCount, 0, kRaceCarSlots, std::clamp(setup.CarCount, 0, kRaceCarSlots));
  // The max keeps the range valid for an empty field: with 0 cars it is 0..0.
  r.PlayerCar = Checked("player slot", setup.PlayerSlot, 0, std::max(r.CarCount, 1) - 1, 0);
  r.TotalLaps = setup.Laps;
  r.OppStrength1 = setup.OppStrength;
  r.OppStrength2 = setup.OppStrength;
  r.OppStrength4 = setup.OppStrength;
  r.StartConstant = 2;
  r.StartSwitch = 0;
  r.PointToPoint = 1;
  r.BestLapTime = 0.0f;
  r.BestLapCar = -1;
  r.CareerMission = setup.FrontEndMode == kFrontEndCareer;
  r.HasStartPlacement = setup.HasStartPlacement;
  if (r.HasStartPlacement) std::copy(setup.StartPlacement, setup.StartPlacement + 12, r.StartPlacement);
  r.Mission = setup.Mission;
  r.MissionID = setup.MissionId;
  r.StateMachineSwitch = 0;
  r.LeadPosition = setup.LeadPos;
  r.LeadMeter = setup.LeadMeter;
  r.StartDelay = 0;
  r.NitroAmount = setup.Nitro;
  r.NitroAllowed = setup.Nitro > 0.0f;
  for (int g = 0; g < kGoalCount; ++g) {
    r.GoalEnabled[g] = setup.GoalSet[g];
    r.GoalValue[g] = setup.GoalValues[g];
  }
  r.BuildSwitch = 0;
  for (int32_t& v : r.RuleValues) v = -1;
  r.RuleFactor = 1.0f;
  r.TrafficSwitch = 0;
  // Tests the mode as handed over: 19 is stored as 3 by now but still takes the else branch.
  if (mode == 3 || mode == 20)
    r.FlyingStartWaypoints = setup.FlyingStart;
  else
    r.FlyingStart = setup.FlyingStart;
  r.StopAtFinish = setup.FlyingFinish == 0;
  // Stands unless step 6 finds kGoalMaxOppDamage enabled.
  r.Goal11Damage = 100.0f;
  r.StopTime = setup.StopTime;
  r.ObjectiveValue = 0.0f;
  r.WaypointObj = setup.WaypointObj;
  r.ContactSize = setup.ContactSize;
  r.JumpZonePos = setup.JumpZonePos;
  r.Goal12Value = 80.0f;

  // The car entries.
  for (int i = 0; i < r.CarCount; ++i) {
    const RaceSetupCarSlot& slot = setup.Cars[i];
    RaceInfoEntry& e = r.Entries[i];
    e.Driver = slot.Driver;
    e.CarId = std::max(slot.Car, 1);
    e.PaintVariant = slot.Colour;
    e.DriverFigure = slot.Model;
    e.DriverNumber = 0;
    std::snprintf(e.PlateText, sizeof e.PlateText, "%s", kPlate);
    // The cast matters because toupper is undefined for negative char values.
    for (char* c = e.PlateText; *c; ++c) *c = char(std::toupper(static_cast<unsigned char>(*c)));
    std::snprintf(e.VinylName, sizeof e.VinylName, "none");
    std::snprintf(e.RimName, sizeof e.RimName, "none");
    std::snprintf(e.DriverName, sizeof e.DriverName, "%s", slot.Name.c_str());
    e.RestartState = kEntryUnchanged;
    // Checked before the narrowing to 16 bits, where 70000 would silently wrap to 4464.
    e.StartPos = uint16_t(Checked("start position", slot.StartPos, 0, 0xFFFF, 0));
    e.DriveMode = uint16_t(Checked("driving mode", slot.Mode, kDriveNormal, kDriveIdle, kDriveNormal));
    // From counting at 1 to counting at 0: waypoint 5 becomes 4, and 0 becomes -1, no waypoint.
    e.StartSlot = int16_t(Checked("waypoint", slot.Waypoint - 1, -1, 0x7FFF, -1));
  }

  // 5. The player's car, who drives which car, the globals.
  r.Entries[r.PlayerCar].DriveMode = kDriveNormal;
  // Runs over all slots, not just the used ones: the cleared record holds 0 there, which would
  // name input record 0 as the driver of an empty slot.
  for (int i = 0; i < kRaceCarSlots; ++i) {
    if (!r.SplitScreen)
      r.ControlPlayer[i] = i == r.PlayerCar ? 0 : -1;
    else if (i < r.CarCount)
      // Input record 1..4 is the player at port 0..3.
      r.ControlPlayer[i] = Checked("controlling player", r.Entries[i].Driver, -1, 4, -1);
    else
      r.ControlPlayer[i] = -1;
  }
  r.OppStrength3 = r.OppStrength2;
  PlayerCarIndex = r.PlayerCar;
  RaceType = r.RaceMode;

  // 6.
  ApplyMissionParameters();
}
