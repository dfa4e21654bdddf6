#include "game/demo_drive.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <lauxlib.h>
#include <lua.h>

#include "ai/ki_driver.h"
#include "ai/race_line.h"
#include "audio/mixer.h"
#include "cars/player_controls.h"
#include "cars/trailers.h"
#include "frame/debug_log.h"
#include "frame/input.h"
#include "frame/settings.h"
#include "frame/winmain.h"
#include "race/rewind.h"
#include "race/stunt_camera.h"
#include "script/script_world.h"
#include "state/car_record.h"
#include "state/engine_frame.h"
#include "state/race_info.h"
#include "state/race_rules.h"
#include "state/race_state.h"
#include "state/scenario_records.h"
#include "state/traffic_car.h"
#include "traffic/helis.h"
#include "traffic/traffic_main.h"
#include "traffic/trains.h"
#include "world/props.h"

float DemoDriveSeconds = 0.0f;
float DemoDriveFinishLimit = 600.0f;
DemoDriveRecord DemoDrive;

namespace {

constexpr float kDriveStep = 0.04f;
// The scripted drive keeps to the right-hand edge of the road, this far
// right of the race line (it runs some 20 wider at speed), where the demo
// circuit's crates stand just off it (the computer cars keep to the line).
constexpr float kDriveLane = 60.0f;
// The rewind after the first hit: a television camera, three seconds back.
constexpr int32_t kDemoRewindCamera = 2;
constexpr float kDemoRewindSeconds = 3.0f;
// The scripted driver's highest speed on the way to the finish, m/s.
constexpr float kFinishSpeed = 25.0f;
// The timed drive has no highest speed of its own: flat out wherever the
// race line names none.
constexpr float kDriveTopSpeed = 1000.0f;
// The scripted driver's way out, as a player's: headway is this far (units)
// along the race line; without it for kStuckSeconds the car backs off in
// reverse for kReverseSeconds, and after kReversesBeforeReset such tries
// the reset key puts it back on the road. A car that lies on its side or
// roof (its up axis below kUprightAxis) and all but stands gets the reset
// key after kRoofSeconds.
constexpr float kHeadway = 30.0f;
constexpr float kStuckSeconds = 3.0f;
constexpr float kReverseSeconds = 2.0f;
constexpr int kReversesBeforeReset = 2;
constexpr float kUprightAxis = 0.3f;
constexpr float kRoofSeconds = 1.0f;
constexpr float kStandingSpeed = 2.0f;  // m/s

struct LaunchStartRecord {
  bool armed = false;
  bool stepped = false;  // the race has run a step
  int16_t lastGear = 0;
  int32_t laps[kCarSlots] = {};  // the opponents' laps seen so far
  float soundRpm = 0;            // the revs the race sound last played
  float nextSoundLine = 1.0f;    // drive time of the next sound log line
  // The computer car that hunts the player's car through the road network
  // (-1 none), the road it has driven (m), how far away it started and how
  // close it came (m).
  int32_t hunter = -1;
  float hunterDriven = 0;
  float hunterStart = -1.0f;
  float hunterClosest = 1e9f;
  bool finishLogged = false;
  float toTheFinish = 0;  // race time of the drive to the finish so far
  bool gaveUp = false;    // the finish was not reached in DemoDriveFinishLimit
};
LaunchStartRecord g_Launch;

// Where the scripted driver is with its way out of a stuck place.
struct WayOutRecord {
  bool marked = false;
  float markDist = 0;     // race-line distance at the last headway
  float stuckTime = 0;    // seconds without headway
  float reverseTime = 0;  // seconds still to back off
  int reverses = 0;       // tries since the last headway
  float roofTime = 0;     // seconds on the side or roof
};
WayOutRecord g_WayOut;

// What the trains, helicopters and trailers did: how far the first train
// and the first shown helicopter came, and how far the coupled trailers
// hang from their hitches at most.
void LogRailAndTrailers() {
  const TrainBody* train = TrainFirstWagon(0);
  int32_t shown = 0;
  const AniXBody* heli = nullptr;
  for (int32_t i = 0; i < HeliCount; ++i)
    if (HeliArray[i].enabled && HeliArray[i].Path) {
      ++shown;
      if (!heli) heli = &HeliArray[i];
    }
  DebugLog(
      "DemoDrive: rail: %d trains of %d wagons, the first at %.2f on its line at %.1f km/h; %d of %d "
      "helicopters shown, the first at %.2f on its path at %.1f km/h\n",
      int(TrainCount()), int(TrainWagonCount), train ? double(train->RearParam) : 0.0,
      train ? double(train->Speed * 3.6f) : 0.0, int(shown), int(HeliCount), heli ? double(heli->Param) : 0.0,
      heli ? double(heli->Speed * 3.6f) : 0.0);
  int32_t coupled = 0;
  float gap = 0.0f;
  for (const Haenger& t : TrailerArray) {
    if (t.Free || !t.CouplingActive || !t.TowingBody || t.Type < 0 || t.Type >= kTrailerSlots) continue;
    ++coupled;
    const float* c = TrailerTypeArray[t.Type].CouplingPoint;
    const Vec3 at = t.Body.position + MulRow(Vec3{c[0], c[1], c[2]}, t.Body.rotation);
    const Vec3 hitch =
        t.TowingBody->position +
        MulRow(Vec3{t.HitchPoint[0], t.HitchPoint[1], t.HitchPoint[2]}, t.TowingBody->rotation);
    gap = std::max(gap, Length(at - hitch) * 10.0f);
  }
  DebugLog("DemoDrive: trailers: %d coupled, at most %.1f units from their hitches\n", int(coupled),
           double(gap));
}

AutoStruct* PlayerCar() {
  return PlayerCarIndex >= 0 && PlayerCarIndex < CarCount && PlayerCarIndex < kCarSlots
             ? &CarArray[PlayerCarIndex]
             : nullptr;
}

// The scripted drive runs once the start countdown has let the car go.
bool Driving(const AutoStruct* car) {
  return g_Launch.armed && DemoDriveSeconds > 0.0f && car && !(car->Flags & CF_StartHold) && RaceState == 1 &&
         !DemoDrive.Reported;
}

// After the timed drive the scripted driver takes the car on to the finish
// along the ideal line, at no more than the line's speed (and kFinishSpeed),
// slowing for the bends as a driver does, until the race counts the car as
// finished.
bool FinishingDrive(const AutoStruct* car) {
  return g_Launch.armed && DemoDriveSeconds > 0.0f && car && DemoDrive.Reported && RaceState == 1 &&
         !(car->Flags & CF_Finished);
}

// The speed (m/s) at which the scripted driver takes the bends of the next
// points: a bend of radius r (m) allows sqrt(kCornerGrip x r), and the car
// must be able to brake down to it on the way there at kCornerBraking.
float CornerSpeed(const AutoStruct& car) {
  constexpr int kPointsAhead = 12;
  constexpr float kCornerGrip = 8.0f, kCornerBraking = 5.0f;  // m/s²
  float v = 1000.0f;
  for (int k = 1; k <= kPointsAhead; ++k) {
    const int32_t i = car.Track.Point + k;
    if (!RaceLineClosed && i >= RaceLineCount) break;
    const RaceLinePoint& p = RaceLine[i % RaceLineCount];
    const float r = std::fabs(p.CornerRadius) * 0.1f;
    if (!(r > 0.0f)) continue;
    float d = (p.Dist - car.Track.Dist) * 0.1f;
    if (RaceLineClosed && d < 0.0f) d += RaceLineLength * 0.1f;
    v = std::min(v, std::sqrt(kCornerGrip * r + 2.0f * kCornerBraking * std::max(d, 0.0f)));
  }
  return v;
}

// Throttle and brake of both parts of the scripted drive: the speed the race
// line names eight points ahead (its highest), at most `top` m/s and, when
// `corners` is set, no faster than the bends ahead allow, held with the
// throttle and a firm brake 3 m/s above it. Off the line: flat out up to
// `top`.
void HoldRaceLineSpeed(const AutoStruct& car, PlayerInputRecord& in, float top, bool corners = false) {
  float target = top;
  if (RaceLine && RaceLineCount > 0 && car.Track.Point >= 0) {
    const RaceLinePoint& ahead = RaceLine[(car.Track.Point + 8) % RaceLineCount];
    const float limit = float(ahead.SpeedLimits & 0xFF);
    if (limit > 0.0f) target = std::min(limit, top);
    if (corners) target = std::min(target, CornerSpeed(car));
  }
  const float speed = car.State.Speed;
  in.throttle = speed < target ? 1.0f : 0.0f;
  in.brake = speed > target + 3.0f ? 0.6f : 0.0f;
}

// A key pressed for this step: held and changed.
void Press(PlayerInputRecord& in, uint32_t bit) {
  in.actions |= bit;
  in.actionsChanged |= bit;
}

// The reset key, as a player presses it, for a car on its side or roof
// that all but stands: true when it was pressed in this step.
bool ResetWhenOnItsRoof(const AutoStruct& car, PlayerInputRecord& in) {
  WayOutRecord& w = g_WayOut;
  const bool upset = car.Rot[4] < kUprightAxis && car.State.Speed < kStandingSpeed;
  w.roofTime = upset && !ReplayMode ? w.roofTime + FrameTime : 0.0f;
  if (w.roofTime < kRoofSeconds || car.Controls.ResetTimer > 0.0f) return false;
  w.roofTime = 0;
  Press(in, kActReset);
  DebugLog("DemoDrive: the car lies on its %s at point %d: the reset key\n", car.Rot[4] < 0 ? "roof" : "side",
           int(car.Track.Point));
  return true;
}

// Headway along the race line since the mark (units; a lap's wrap counts
// forward), and whether the car is on the way out of a stuck place: the
// step's pedals, steering and keys are then set here.
bool FindTheWayOut(const AutoStruct& car, PlayerInputRecord& in) {
  WayOutRecord& w = g_WayOut;
  const float dist = car.Track.Dist;
  // A reset under way, or a replay: the mark starts again where the car is.
  if (!w.marked || car.Controls.ResetTimer > 0.0f || ReplayMode) {
    w.marked = true;
    w.markDist = dist;
    w.stuckTime = w.reverseTime = 0;
    return false;
  }
  float ahead = dist - w.markDist;
  if (RaceLineLength > 0.0f) {
    if (ahead < -0.5f * RaceLineLength) ahead += RaceLineLength;
    if (ahead > 0.5f * RaceLineLength) ahead -= RaceLineLength;
  }
  if (ahead > kHeadway) {
    w.markDist = dist;
    w.stuckTime = 0;
    w.reverses = 0;
  } else if (w.reverseTime <= 0.0f) {
    w.stuckTime += FrameTime;
  }
  if (w.reverseTime <= 0.0f && w.stuckTime >= kStuckSeconds) {
    w.stuckTime = 0;
    if (w.reverses >= kReversesBeforeReset) {
      w.reverses = 0;
      Press(in, kActReset);
      DebugLog("DemoDrive: no headway at point %d after %d tries in reverse: the reset key\n",
               int(car.Track.Point), kReversesBeforeReset);
      return true;
    }
    ++w.reverses;
    w.reverseTime = kReverseSeconds;
    DebugLog("DemoDrive: no headway for %.0f s at point %d: backing off in reverse\n", double(kStuckSeconds),
             int(car.Track.Point));
  }
  if (w.reverseTime <= 0.0f) return false;
  // Backing off: the gear-down key into reverse (from a stand), then the
  // throttle, the wheels turned the other way so the nose swings toward
  // the line.
  w.reverseTime -= FrameTime;
  const float forward = car.Vel[0] * car.Rot[2] + car.Vel[1] * car.Rot[5] + car.Vel[2] * car.Rot[8];
  in.steering = -SteerAlongRaceLine(car);
  if (car.Drive.Gear >= 0) {
    in.throttle = 0;
    in.brake = forward > 1.0f ? 1.0f : 0.0f;
    if (forward <= 1.0f) Press(in, kActGearDown);
  } else {
    in.throttle = 1;
    in.brake = 0;
  }
  return true;
}

// The drive to the finish aims at the ideal line three points ahead; where
// the line's points lie so far apart that those three span more than
// kAimMost units, it aims kAimSparse units ahead along the line instead (on
// a sparse line three points would cut across its corners).
constexpr float kAimMost = 320.0f, kAimSparse = 250.0f;

float SteerAlongIdealLine(const AutoStruct& car) {
  const int32_t n = RaceLineCount;
  const int32_t i = car.Track.Point;
  const RaceLinePoint& p = RaceLine[(i + 3) % n];
  auto span = [&](int32_t k) {  // along the line from point k to point k + 1
    const float d = RaceLine[(k + 1) % n].Dist - RaceLine[k % n].Dist;
    return d < 0.0f ? d + RaceLineLength : d;
  };
  const float into = std::max(0.0f, car.Track.Dist - RaceLine[i % n].Dist);
  if (span(i) + span(i + 1) + span(i + 2) - into <= kAimMost) return SteerAlongRaceLine(car, p.KiOffset);
  // The point kAimSparse units ahead, between its two points of the line.
  float left = kAimSparse + into;
  int32_t k = i;
  for (int step = 0; step < 3 && left > span(k); ++step) left -= span(k++);
  const RaceLinePoint& a = RaceLine[k % n];
  const RaceLinePoint& b = RaceLine[(k + 1) % n];
  const float f = span(k) > 0.0f ? std::clamp(left / span(k), 0.0f, 1.0f) : 0.0f;
  float d[3];
  for (int c = 0; c < 3; ++c) {
    const float at = a.Pos[c] + (b.Pos[c] - a.Pos[c]) * f;
    const float right = a.Axes[c * 3] + (b.Axes[c * 3] - a.Axes[c * 3]) * f;
    const float lane = a.KiOffset + (b.KiOffset - a.KiOffset) * f;
    d[c] = at + lane * right - car.Pos[c];
  }
  const float x = d[0] * car.Rot[0] + d[1] * car.Rot[3] + d[2] * car.Rot[6];
  const float z = d[0] * car.Rot[2] + d[1] * car.Rot[5] + d[2] * car.Rot[8];
  return std::clamp(2.0f * std::atan2(x, z), -1.0f, 1.0f);
}

void DriveToTheFinish(const AutoStruct& car) {
  const int32_t record = RaceInfo.ControlPlayer[car.SlotIndex];
  if (record < 0 || record > kInputPorts || !RaceLine || RaceLineCount <= 0 || car.Track.Point < 0) return;
  PlayerInputRecord& in = PlayerInput[record];
  in.actions = in.actionsChanged = 0;
  if (ResetWhenOnItsRoof(car, in) || FindTheWayOut(car, in)) return;
  HoldRaceLineSpeed(car, in, kFinishSpeed, true);
  in.steering = SteerAlongIdealLine(car);
  // Out of neutral or reverse (after a reset, or backing off) with the
  // gear-up key.
  if (car.Drive.Gear <= 0) Press(in, kActGearUp);
}

// Once a second: the revs the engine sound last played and what its layers
// (2000, 4000, 6000 rpm) made of them, each layer's volume and pitch.
void LogEngineSound(const AutoStruct& car) {
  if (DemoDrive.Time >= g_Launch.nextSoundLine) {
    g_Launch.nextSoundLine += 1.0f;
    char layers[96] = "no layers";
    int n = 0;
    for (int k = 0; k < 3; ++k) {
      const int32_t v = car.Sounds.LayerVoices[k];
      if (!VoicePlays(v, car.Sounds.LayerSamples[k])) continue;
      const SoundVoice& voice = g_SoundVoices[v];
      const float pitch = voice.rate > 0 ? voice.stepRatio * float(OutputRate) / float(voice.rate) : 0.0f;
      n += std::snprintf(layers + n, sizeof layers - size_t(n), "%s%d: %.3f at %.2f", n ? ", " : "",
                         2000 * (k + 1), double(voice.volume), double(pitch));
      if (n >= int(sizeof layers)) break;
    }
    DebugLog("DemoDrive: engine sound at %.0f rpm, layers %s\n", double(g_Launch.soundRpm), layers);
  }
  g_Launch.soundRpm = car.Drive.EngineRpm;
}

// The demo's hunter: the last computer car is sent after the player's car
// by the mission script's Car.SetKiModule("Hunt", player, 10), as a mission
// would (straight through the same operation when no mission state runs).
void StartHunter(const AutoStruct& player) {
  const int32_t hunter = CarCount - 1;
  if (hunter < 0 || hunter >= kCarSlots || hunter == player.SlotIndex) return;
  AutoStruct& car = CarArray[hunter];
  bool viaScript = false;
  if (lua_State* L = g_ScriptWorld.State) {
    char code[96];
    std::snprintf(code, sizeof code, "Cars[%d]:SetKiModule('Hunt', %d, 10)", int(hunter),
                  int(player.SlotIndex));
    viaScript = luaL_loadstring(L, code) == 0 && ScriptPCall(L, 0, 0, "DemoDrive");
  }
  if (!viaScript) {
    KiModuleArgs args;
    args.HasArg3 = args.HasArg4 = true;
    args.Arg3 = float(player.SlotIndex);
    args.Truth3 = true;
    args.Arg4 = 10.0f;
    SetKiModule(&car, "Hunt", args);
  }
  if (car.Ai.KiScripted && car.Ai.KiMode == kKiModeHunt) {
    g_Launch.hunter = hunter;
    DebugLog("DemoDrive: car %d hunts the player's car by the roads%s\n", int(hunter),
             viaScript ? " (Car.SetKiModule)" : "");
  }
}

// The race's script is told that the scripted drive runs (the demo race's
// script keeps its camera flights for it).
void TellTheScript() {
  lua_State* L = g_ScriptWorld.State;
  if (L && luaL_loadstring(L, "ScriptedDrive = true") == 0 && ScriptPCall(L, 0, 0, "DemoDrive"))
    DebugLog("DemoDrive: the race's script knows the drive is scripted\n");
}

// The scenery object the car knocked loose nearest to it (a prop whose
// origin is a placed object and for which the car answers): its type's name
// and how far away it lies (m). False when the car has knocked none loose.
bool NearestKnockedObject(const AutoStruct& car, const char** name, float* metres) {
  float best = 0.0f;
  const char* found = nullptr;
  for (const SinglePylon& p : PropPool.records) {
    if (!p.inUse || p.responsibleCar != car.SlotIndex || p.originKind > kStaticDynamicProp) continue;
    StaticObjectRef o;
    if (!GetStaticObject(p.originKind, p.originIndex, &o)) continue;
    const ObjectType* type = ObjectTypeAt(o.type);
    if (!type || !type->name[0]) continue;
    const float dx = p.position.x - car.Pos[0], dy = p.position.y - car.Pos[1],
                dz = p.position.z - car.Pos[2];
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (found && d >= best) continue;
    best = d;
    found = type->name;
  }
  if (!found) return false;
  *name = found;
  *metres = best * 0.1f;
  return true;
}

// Breakable parts that have come off the car.
int PartsOff(const AutoStruct& car) {
  int n = 0;
  for (int32_t i = 1; i < car.Parts.PartCount && i < kPartStateSlots; ++i) n += car.Parts.DetachWords[i] < 0;
  return n;
}

}  // namespace

float SteerToward(const AutoStruct& car, const float* at) {
  float d[3];
  for (int i = 0; i < 3; ++i) d[i] = at[i] - car.Pos[i];
  const float x = d[0] * car.Rot[0] + d[1] * car.Rot[3] + d[2] * car.Rot[6];
  const float z = d[0] * car.Rot[2] + d[1] * car.Rot[5] + d[2] * car.Rot[8];
  return std::clamp(2.0f * std::atan2(x, z), -1.0f, 1.0f);
}

float SteerAlongRaceLine(const AutoStruct& car, float lane) {
  if (!RaceLine || RaceLineCount <= 0 || car.Track.Point < 0) return 0.0f;
  const RaceLinePoint& p = RaceLine[(car.Track.Point + 3) % RaceLineCount];
  float at[3];
  for (int i = 0; i < 3; ++i) at[i] = p.Pos[i] + lane * p.Axes[i * 3];
  return SteerToward(car, at);
}

void ArmLaunchRaceStart() {
  g_Launch = LaunchStartRecord{};
  g_Launch.armed = true;
  g_WayOut = WayOutRecord{};
  DemoDrive = DemoDriveRecord{};
}

bool LaunchRaceAwaitingStart() {
  return g_Launch.armed && !g_Launch.stepped;
}

void DisarmLaunchRace() {
  g_Launch.armed = false;
}

void LaunchRaceBeforeStep() {
  g_Launch.stepped = true;
  // Fixed steps from the start on, as movie capture makes them: the drive
  // does not depend on how fast the machine draws.
  if (g_Launch.armed && DemoDriveSeconds > 0.0f) FrameTime = kDriveStep;
  // The start flight is skipped at once, as a player who wants to drive
  // does: the countdown runs as in a race without it.
  if (g_Launch.armed && DemoDriveSeconds > 0.0f && StuntCamActive && RaceState == 0) {
    DebugLog("DemoDrive: the start flight is skipped with %.1f s to go\n",
             double(StuntCamTrack.EndTime - (ReplayRecordClock - StuntCamStart)));
    SkipStuntCameraFlight();
  }
  AutoStruct* car = PlayerCar();
  if (FinishingDrive(car)) {
    DriveToTheFinish(*car);
    return;
  }
  if (!Driving(car)) return;
  const int32_t record = RaceInfo.ControlPlayer[car->SlotIndex];
  if (record < 0 || record > kInputPorts) return;
  PlayerInputRecord& in = PlayerInput[record];
  HoldRaceLineSpeed(*car, in, kDriveTopSpeed);
  in.steering = SteerAlongRaceLine(*car, kDriveLane);
  // Out of neutral with the gear-up key, pressed for one step; the
  // automatic gearbox does the rest.
  constexpr uint32_t kGearUpBit = 1u;
  const bool pressed = (in.actions & kGearUpBit) != 0;
  in.actions &= ~(kGearUpBit | kActReset);
  in.actionsChanged = pressed ? kGearUpBit : 0u;
  const CarDrivetrain& d = car->Drive;
  if (!pressed && d.Gear == 0) {
    in.actions |= kGearUpBit;
    in.actionsChanged |= kGearUpBit;
  }
  ResetWhenOnItsRoof(*car, in);
}

void LaunchRaceAfterStep() {
  AutoStruct* car = PlayerCar();
  if (g_Launch.armed && car && DemoDrive.Reported && !g_Launch.finishLogged && (car->Flags & CF_Finished)) {
    g_Launch.finishLogged = true;
    DebugLog("DemoDrive: the player's car finished in place %d after %.2f s\n", int(car->Race.Position),
             double(car->Race.RaceTime));
  }
  if (FinishingDrive(car) && !g_Launch.gaveUp) {
    g_Launch.toTheFinish += FrameTime;
    if (g_Launch.toTheFinish >= DemoDriveFinishLimit) {
      g_Launch.gaveUp = true;
      DebugLog(
          "DemoDrive: the player's car is not at the finish %.0f s after the timed drive; the game ends with "
          "status 1\n",
          double(DemoDriveFinishLimit));
      std::fprintf(stderr, "emberchase: the scripted drive did not reach the finish in %.0f s of race time\n",
                   double(DemoDriveFinishLimit));
      g_ExitStatus = 1;
      g_QuitGame = true;
    }
  }
  if (!Driving(car)) return;
  if (DemoDrive.Time == 0.0f) {
    g_Launch.lastGear = car->Drive.Gear;
    GameSwitches.DrivetrainSwitch2 = 1;
    DebugLog("DemoDrive: the scripted drive starts\n");
    TellTheScript();
    StartHunter(*car);
  }
  if (g_Launch.hunter >= 0) {
    const AutoStruct& h = CarArray[g_Launch.hunter];
    g_Launch.hunterDriven += h.State.Speed * FrameTime;
    const float dx = h.Pos[0] - car->Pos[0], dz = h.Pos[2] - car->Pos[2];
    const float metres = std::sqrt(dx * dx + dz * dz) * 0.1f;
    if (g_Launch.hunterStart < 0.0f) g_Launch.hunterStart = metres;
    g_Launch.hunterClosest = std::min(g_Launch.hunterClosest, metres);
  }
  DemoDrive.Time += FrameTime;
  const float* prev = car->State.PrevPos;
  const float dx = car->Pos[0] - prev[0], dy = car->Pos[1] - prev[1], dz = car->Pos[2] - prev[2];
  DemoDrive.Distance += std::sqrt(dx * dx + dy * dy + dz * dz);
  DemoDrive.TopSpeed = std::max(DemoDrive.TopSpeed, car->State.Speed * 3.6f);
  // The first hit that dents the car, with the speed it came in at.
  if (!DemoDrive.HitLogged && car->Contacts.LargestDeformation > 40.0f) {
    DemoDrive.HitLogged = 1;
    const char* object = nullptr;
    float metres = 0.0f;
    char knocked[96] = "no scenery object knocked loose";
    if (NearestKnockedObject(*car, &object, &metres))
      std::snprintf(knocked, sizeof knocked, "the %.31s it knocked loose %.1f m away", object,
                    double(metres));
    DebugLog("DemoDrive: a hit at %.1f s after %.0f units at %.0f km/h, %s\n", double(DemoDrive.Time),
             double(DemoDrive.Distance), double(DemoDrive.LastSpeed), knocked);
    // The player's rewind key after the hit: the last three seconds play
    // again and the race goes on from here.
    if (RequestRewind(kDemoRewindCamera, 0.0f, ReplayRecordClock - kDemoRewindSeconds)) RewindByPlayer = 1;
  }
  DemoDrive.LastSpeed = car->State.Speed * 3.6f;
  if (car->Drive.Gear != g_Launch.lastGear) {
    ++DemoDrive.GearChanges;
    g_Launch.lastGear = car->Drive.Gear;
  }
  DemoDrive.TopGear = std::max<int32_t>(DemoDrive.TopGear, car->Drive.Gear);
  if (SoundEnable) LogEngineSound(*car);
  // The computer opponents' laps as they complete them.
  for (int32_t i = 0; i < CarCount && i < kCarSlots; ++i) {
    const AutoStruct& other = CarArray[i];
    if (&other == car || !(other.Flags & CF_Computer)) continue;
    if (other.Race.Lap > g_Launch.laps[i] && g_Launch.laps[i] >= 1)
      DebugLog("DemoDrive: opponent %d lap %d in %.2f s\n", int(i), int(g_Launch.laps[i]),
               double(other.Rules.LastLapTime));
    g_Launch.laps[i] = other.Race.Lap;
  }
  if (DemoDrive.Time >= DemoDriveSeconds) {
    DemoDrive.Reported = 1;
    DebugLog("DemoDrive: %.1f s, %.0f units travelled, top speed %.1f km/h, %d gear changes, top gear %d\n",
             double(DemoDrive.Time), double(DemoDrive.Distance), double(DemoDrive.TopSpeed),
             int(DemoDrive.GearChanges), int(DemoDrive.TopGear));
    int loose = 0;
    for (int32_t i = 1; i < car->Parts.PartCount && i < kPartStateSlots; ++i)
      loose += car->Parts.PartStates[i].State == 1 && car->Parts.DetachWords[i] >= 0;
    DebugLog("DemoDrive: damage %.0f %%, largest dent %.0f, %d parts loose, %d off\n",
             double(car->Race.Damage), double(car->Contacts.LargestDeformation), loose, PartsOff(*car));
    float others = 0.0f;
    for (int32_t i = 0; i < CarCount && i < kCarSlots; ++i)
      if (&CarArray[i] != car) others = std::max(others, CarArray[i].Contacts.LargestDeformation);
    DebugLog("DemoDrive: the computer cars' largest dent %.0f\n", double(others));
    if (TrafficManagerOwner) {
      char hit[64] = "no traffic car was hit";
      if (TrafficFirstHitCar >= 0)
        std::snprintf(hit, sizeof hit, "the first hit stopped car %d at %.1f s", int(TrafficFirstHitCar),
                      double(TrafficFirstHitTime));
      DebugLog("DemoDrive: traffic: %d of %d cars driving, %d spawned, %d despawned; %s\n",
               int(TrafficManagerOwner->activeCount), int(TrafficCarCount), int(TrafficSpawnCount),
               int(TrafficDespawnCount), hit);
    }
    LogRailAndTrailers();
    if (g_Launch.hunter >= 0)
      DebugLog(
          "DemoDrive: the hunter drove %.0f m by the roads and came within %.1f m of the player (%.1f m at "
          "the start)\n",
          double(g_Launch.hunterDriven), double(g_Launch.hunterClosest), double(g_Launch.hunterStart));
    for (int32_t i = 0; i < CarCount && i < kCarSlots; ++i) {
      const AutoStruct& other = CarArray[i];
      if (&other == car || !(other.Flags & CF_Computer)) continue;
      char best[32] = "no lap done";
      if (other.Rules.BestLapTime > 0.0f)
        std::snprintf(best, sizeof best, "best lap %.2f s", double(other.Rules.BestLapTime));
      DebugLog(
          "DemoDrive: opponent %d in place %d, lap %d, %.0f units along the line, %.1f km/h, gear %d, %s\n",
          int(i), int(other.Race.Position), int(other.Race.Lap), double(other.Track.Dist),
          double(other.State.Speed * 3.6f), int(other.Drive.Gear), best);
    }
  }
}
