#include "cars/car_place.h"

#include <cmath>

#include "cars/car_body_state.h"
#include "cars/car_hooks.h"
#include "cars/trailers.h"
#include "state/engine_frame.h"
#include "world/shadow_queries.h"

namespace {

bool RaceLineLoaded() {
  return g_CarHooks.raceLineLoaded && g_CarHooks.raceLineLoaded();
}

void UpdateTrack(TrackPos& pos, float x, float y, float z) {
  if (g_CarHooks.updateTrackPos) g_CarHooks.updateTrackPos(pos, x, y, z);
}

// The angle the trailer is set at behind the car: toward the race line
// behind the hitch, so a car on a bend does not pull it straight across.
float TrailerAngle(const AutoStruct* car, const Haenger& trailer, const float* m) {
  if (!RaceLineLoaded()) return 0.0f;
  const float* hitch = car->Identity.HitchPoint;
  float h[3], e[3];
  // Where the trailer's rear comes to lie: its length behind the hitch
  // (world units, negative: behind the car).
  const float rear = TrailerRearExtent(trailer);
  for (int r = 0; r < 3; ++r) {
    h[r] = car->Pos[r] + (m[r * 3] * hitch[0] + m[r * 3 + 1] * hitch[1] + m[r * 3 + 2] * hitch[2]) * 10.0f;
    e[r] = car->Pos[r] + m[r * 3 + 2] * rear;
  }
  TrackPos behind = car->Track;
  UpdateTrack(behind, e[0], e[1], e[2]);
  float v[3];
  for (int r = 0; r < 3; ++r) v[r] = behind.LinePos[r] + car->Track.Lateral * behind.LineAxes[r * 3] - h[r];
  const float lengthSq = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
  if (!(lengthSq > 1e-6f)) return 0.0f;
  const float s = (m[0] * v[0] + m[3] * v[1] + m[6] * v[2]) / std::sqrt(lengthSq);
  return std::asin(std::fmax(-1.0f, std::fmin(1.0f, s)));
}

}  // namespace

void PlaceCarAt(AutoStruct* car, float x, float y, float z, const float* m, int32_t trackIndex) {
  CarControls& c = car->Controls;
  CarBodyState& s = car->State;
  CarCamera& cam = car->Camera;
  CarAi& ai = car->Ai;

  // 1. to 3.
  c.BrakeAssistRamp = 1.0f;
  car->Race.OdometerAtLastStep = s.Distance;
  car->Pos[0] = s.PrevPos[0] = x;
  car->Pos[1] = s.PrevPos[1] = y;
  car->Pos[2] = s.PrevPos[2] = z;
  car->StartTrackIndex = trackIndex;
  c.NitroActive = 0;
  c.NitroTime = 0.0f;
  s.LiftRequest = 0;
  s.LiftAmount = 0.0f;
  cam.NitroZoom = cam.SpeedZoom = 0.0f;
  ai.Stuck = 0;

  // 4.
  s.LandShock = s.ShockValue = 0.0f;
  c.BrakeAssistHeld = c.BrakeAssistOn = 0;
  car->Drive.RevCut = 0.0f;
  car->Race.RuleValues[1] = car->Race.RuleValues[2] = 0.0f;

  // 5. The chase camera starts 40 units behind the car.
  for (int r = 0; r < 3; ++r) {
    const float p = r == 0 ? x : r == 1 ? y : z;
    cam.ChaseAnchor[r] = p - 40.0f * m[r * 3 + 2];
    cam.ChaseUp[r] = m[r * 3 + 1];
    cam.ReplayValues[r] = 0.0f;
  }
  cam.SubmergedTimer = 0.0f;
  cam.ChaseState = 0;

  // 6. The orientation and the place on the race line.
  for (int i = 0; i < 9; ++i) car->Rot[i] = m[i];
  car->Track.Point = trackIndex;
  UpdateTrack(car->Track, x, y, z);

  // 7. and 8.
  car->Race.PlaceTime = RaceClock;
  car->Race.RuleValues[3] = 0.0f;
  ai.Values[0] = ai.Values[1] = ai.Values[2] = 0.0f;
  ai.Counters[0] = ai.Counters[1] = 0;
  ai.FarFlag = 0;
  ai.Values[3] = ai.Values[4] = ai.Values[5] = 0.0f;
  ai.LookAhead[0] = ai.LookAhead[1] = 4.0f;
  ai.Progress = (car->Flags & CF_Computer) ? car->Track.Frac : 0.0f;
  // The road driver's stuck detection measures its progress from here
  // (metres, as the body counts).
  ai.KiProgressPos[0] = x * 0.1f, ai.KiProgressPos[1] = y * 0.1f, ai.KiProgressPos[2] = z * 0.1f;
  // The race-line driver starts afresh from here: on the ideal line's
  // weight 0, following nothing, progress counted from this place.
  ai.KiLateralBlend = ai.KiLateralRampLeft = ai.KiLateralRampRight = 0.0f;
  ai.KiLateralSmoothed = ai.KiLateralTarget = car->Track.Lateral;
  ai.KiLateralSet = 0;
  ai.KiFollow = -1;
  ai.KiFollowDist = 0.0f;
  ai.KiNoProgressTime = 0.0f;
  ai.KiProgressDist = car->Track.Dist;
  ai.KiBrakeOut = ai.KiThrottleOut = ai.KiThrottleHold = ai.KiThrottleLift = 0.0f;
  ai.KiYawRate = 0.0f;
  ai.KiStopDist = -1.0f;
  ai.KiTurnState = ai.KiSpinPhase = 0;
  ai.KiSpinTimer = ai.KiTurnTime = 0.0f;

  // 9.
  for (int i = 0; i < 3; ++i) car->Vel[i] = car->AngVel[i] = s.PrevAngVel[i] = 0.0f;

  // 10. The gear: neutral while held at the start, else the lowest free
  // forward gear (the gears the wear has broken are blocked).
  CarDrivetrain& d = car->Drive;
  if (car->Flags & CF_StartHold) {
    d.Gear = 0;
  } else {
    for (int g = 1; g <= d.GearCount && g < kGearSlots; ++g)
      if (!d.GearBlocked[g]) {
        d.Gear = int16_t(g);
        break;
      }
  }

  // 11.
  d.EngineRpm = d.EngineRpm2 = d.PrevRpm = 1000.0f;
  car->WaterLevel = kNoWaterLevel;
  d.PrevGear = d.Gear;
  c.ReverseState = 0;
  d.Clutch = 0.0f;
  d.PrevStepTime = 0.0f;
  d.WheelRpmPrev = 0.0f;
  c.SteerTarget = 0.0f;
  car->Throttle = 0.0f;
  c.Brake = 1.0f;
  c.BrakeLightLevel = 0.0f;
  car->Hud.DirectionArrowKind = 0;
  car->Hud.DirectionArrowFade = 0.0f;

  // 12. The wheels.
  CarWear& wear = car->Wear;
  const int32_t wheels = car->Models.WheelCount < kCarWheelSlots ? car->Models.WheelCount : kCarWheelSlots;
  for (int i = 0; i < wheels; ++i) {
    wear.WheelFactorA[i] = wear.WheelFactorB[i] = 1.0f;
    wear.WheelValue[i] = 0.0f;
    s.WheelSpinAngle[i] = s.WheelSpinRate[i] = 0.0f;
    s.WheelTravel[i] = 0.0f;
    car->Effects.SkidRecords[i] = TyreSkidRecord{};  // no mark laid across the jump
    car->Wheels[i].worldOrientation = IdentityQuat();
    car->Wheels[i].onGround = 0;
  }

  // 13. Engine sound values and the AI's.
  for (float& v : car->Sounds.SurfaceLevels) v = 0.0f;
  for (float& v : ai.Values) v = 0.0f;
  ai.Index = -1;

  // 14. Light and shade at the car's middle.
  const float* box = car->Handling.LocalBox;
  car->InShadow = IsPointInShadow(x, y + (box[1] + box[4]) * 0.5f, z) ? 1 : 0;
  car->ShadeLevel = float(car->InShadow);

  // 15. Collisions and damage: the body passes through cars and props until
  // the start grid or the race rules take trigger mode back.
  ai.States[0] = 0.0f;
  car->Race.ResetBlinkTime = 1.99f;
  car->Body.triggerFlag = 1;
  car->Body.triggerMask = 0xFFFFFFBBu;
  car->Deform.SparkClock = car->Deform.SparkClock2 = RaceClock;
  CarHitSeries& hits = car->Hits;
  hits.Count = 0;
  hits.StartTime = hits.Value = 0.0f;
  hits.Armed = 0;
  hits.Hold = -1.0f;
  CarTrafficHit& traffic = car->Contacts.TrafficHit;
  traffic.Count = traffic.Sum = 0;
  traffic.Timer = -1.0f;
  d.ThrottleLock = 0.0f;

  // 16.
  PushCarStateToBody(&car->Body);

  // 17. The trailer behind the car.
  const int32_t t = car->Identity.TrailerIndex;
  if (t >= 0 && t < kTrailerSlots && !TrailerArray[t].Free) {
    Haenger& trailer = TrailerArray[t];
    SyncTrailerToCar(&trailer, TrailerAngle(car, trailer, m));
    trailer.WaterLevel = kNoWaterLevel;
    trailer.SplashClock = 0.0f;
    trailer.Body.triggerFlag = 1;
    trailer.Body.triggerMask = 0xFFFFFFFBu;
  }

  // 18.
  traffic.Count = traffic.Sum = 0;
  traffic.Timer = -1.0f;

  // 19. The AI planner and the road position.
  if (ai.AiModule) {
    if (g_CarHooks.resetAiModule) g_CarHooks.resetAiModule(ai.AiModule);
    ai.KiRoadPos = RoadPos{};
    if (g_CarHooks.updateRoadPosition) g_CarHooks.updateRoadPosition(car);
  }

  // 20. and 21.
  ai.States[1] = 0.0f;
  ai.FixedValue = 0.0f;
  ai.RouteValue = 0.0f;
  for (PhysWheel& w : car->Wheels) w.onGround = 0;

  // 22. The statistics' reference points.
  for (auto& p : car->Race.StatRefPoints) {
    p[0] = x;
    p[1] = -5000.0f;
    p[2] = z;
  }
  car->Race.StatDistance = 10.0f;
}
