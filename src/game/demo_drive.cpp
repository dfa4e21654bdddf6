#include "game/demo_drive.h"

#include <algorithm>
#include <cmath>

#include "ai/race_line.h"
#include "frame/debug_log.h"
#include "frame/input.h"
#include "state/car_record.h"
#include "state/engine_frame.h"
#include "state/race_info.h"

float DemoDriveSeconds = 0.0f;
DemoDriveRecord DemoDrive;

namespace {

constexpr float kCountdownSeconds = 3.0f;

struct LaunchStartRecord {
  bool armed = false;
  bool released = false;
  float clock = 0.0f;
  int16_t lastGear = 0;
};
LaunchStartRecord g_Launch;

AutoStruct* PlayerCar() {
  return PlayerCarIndex >= 0 && PlayerCarIndex < CarCount && PlayerCarIndex < kCarSlots ? &CarArray[PlayerCarIndex]
                                                                                         : nullptr;
}

// Steering toward the race line a few points ahead, -1..1.
float SteerAlongRaceLine(const AutoStruct& car) {
  if (!RaceLine || RaceLineCount <= 0 || car.Track.Point < 0) return 0.0f;
  const RaceLinePoint& p = RaceLine[(car.Track.Point + 3) % RaceLineCount];
  float d[3];
  for (int i = 0; i < 3; ++i) d[i] = p.Pos[i] - car.Pos[i];
  const float x = d[0] * car.Rot[0] + d[1] * car.Rot[3] + d[2] * car.Rot[6];
  const float z = d[0] * car.Rot[2] + d[1] * car.Rot[5] + d[2] * car.Rot[8];
  return std::clamp(2.0f * std::atan2(x, z), -1.0f, 1.0f);
}

void Release() {
  for (int32_t i = 0; i < CarCount && i < kCarSlots; ++i) {
    AutoStruct& car = CarArray[i];
    if (!(car.Flags & CF_StartHold)) continue;
    car.Flags &= ~uint32_t(CF_StartHold);
    if (car.Drive.Gear == 0) car.Drive.Gear = 1;
  }
  g_Launch.released = true;
  if (const AutoStruct* car = PlayerCar()) g_Launch.lastGear = car->Drive.Gear;
  DebugLog("LaunchRace: the cars are released\n");
}

bool Driving() {
  return DemoDriveSeconds > 0.0f && g_Launch.released && !DemoDrive.Reported;
}

}  // namespace

void ArmLaunchRaceStart() {
  g_Launch = LaunchStartRecord{};
  g_Launch.armed = true;
  DemoDrive = DemoDriveRecord{};
}

void LaunchRaceBeforeStep() {
  if (!g_Launch.armed) return;
  if (!g_Launch.released) {
    g_Launch.clock += FrameTime;
    if (g_Launch.clock >= kCountdownSeconds) Release();
  }
  AutoStruct* car = PlayerCar();
  if (!Driving() || !car) return;
  const int32_t record = RaceInfo.ControlPlayer[car->SlotIndex];
  if (record < 0 || record > kInputPorts) return;
  PlayerInputRecord& in = PlayerInput[record];
  in.throttle = 1.0f;
  in.brake = 0.0f;
  in.steering = SteerAlongRaceLine(*car);
  // A manual gearbox: up a gear near the top of the rev range, pressed for
  // one step.
  constexpr uint32_t kGearUpBit = 1u;
  const bool pressed = (in.actions & kGearUpBit) != 0;
  in.actions &= ~kGearUpBit;
  in.actionsChanged = pressed ? kGearUpBit : 0u;
  const CarDrivetrain& d = car->Drive;
  if (!GameSwitches.DrivetrainSwitch2 && !pressed && d.Gear >= 1 && d.Gear < d.GearCount &&
      d.EngineRpm > 0.9f * d.MaxRpm) {
    in.actions |= kGearUpBit;
    in.actionsChanged |= kGearUpBit;
  }
}

void LaunchRaceAfterStep() {
  AutoStruct* car = PlayerCar();
  if (!Driving() || !car) return;
  DemoDrive.Time += FrameTime;
  const float* prev = car->State.PrevPos;
  const float dx = car->Pos[0] - prev[0], dy = car->Pos[1] - prev[1], dz = car->Pos[2] - prev[2];
  DemoDrive.Distance += std::sqrt(dx * dx + dy * dy + dz * dz);
  DemoDrive.TopSpeed = std::max(DemoDrive.TopSpeed, car->State.Speed * 3.6f);
  if (car->Drive.Gear != g_Launch.lastGear) {
    ++DemoDrive.GearChanges;
    g_Launch.lastGear = car->Drive.Gear;
  }
  DemoDrive.TopGear = std::max<int32_t>(DemoDrive.TopGear, car->Drive.Gear);
  if (DemoDrive.Time >= DemoDriveSeconds) {
    DemoDrive.Reported = 1;
    DebugLog("DemoDrive: %.1f s, %.0f units travelled, top speed %.1f km/h, %d gear changes, top gear %d\n",
             double(DemoDrive.Time), double(DemoDrive.Distance), double(DemoDrive.TopSpeed),
             int(DemoDrive.GearChanges), int(DemoDrive.TopGear));
  }
}
