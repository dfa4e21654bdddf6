/*
 * Turns a car's parameter block and model data into the numbers its physics body, wheels and
 * engine run on, eased by a factor k that grows with the race's arcade level. ComputeCarHandling
 * is one ordered pass: the box gives the inertia, the axle parts correct the wheel positions, and
 * from these follow the centre of mass, the mounts and the spring shares. Results go to Handling,
 * Drive, Body and Wheels, and some are written back into Params, so the parameter block is output
 * as well as input. Model lengths are in world units; a factor of 0.1 brings them to physics
 * units.
 */
#include "cars/car_handling.h"

#include <algorithm>
#include <cmath>

#include "cars/trailers.h"
#include "frame/debug_log.h"
#include "physics/shapes.h"
#include "physics/wheel.h"
#include "render/models/mox_model.h"
#include "state/race_info.h"

namespace {

// Fixed factors of the driving model.
constexpr float kHalf = 0.5f;
constexpr float kInertiaX = 1.2f;  // and the nitro rpm factor
constexpr float kNitroTorque = 3.0f;
// Cancels the 0.05 in DamperRate: 0.05 * 20 = 1, so a wheel's damperRate comes out numerically
// equal to its springRate.
constexpr float kDamperFactor = 20.0f;
constexpr float kSpringScale = 1.2232416f;
constexpr float kFrictionPerRpm = 0.020942409f;  // 2 pi / 60 / 5
constexpr float kRpmToRadS = 0.10471204f;        // 2 pi / 60

// The car's default box when it has neither hull nor body model.
constexpr float kDefaultBox[6] = {-8.75f, 0.0f, -22.875f, 8.75f, 10.25f, 22.75f};

// A divisor that is not positive: the fallback, with a line in the log.
float PositiveOr(float value, float fallback, const char* what, const AutoStruct* car) {
  // NaN fails the first test and infinity the second, so both end in the fallback.
  if (value > 0.0f && std::isfinite(value)) return value;
  DebugLog("Handling: car %d: %s is %g, using %g\n", car->SlotIndex, what, double(value), double(fallback));
  return fallback;
}

}  // namespace

// Squaring keeps the help small at low levels: level 0 gives 0.0625, level 50 gives 0.39 and level
// 100 gives 1. Levels outside 0..100 are clamped, so the divisors built from k stay positive.
float ArcadeFactor(int32_t level) {
  const float m = 0.25f + 0.75f * float(std::clamp(level, 0, 100)) / 100.0f;
  return m * m;
}

// Params must be set, and the models, axle parts, hull and body shapes must be in place, since
// they are read here and not built. Later steps use what earlier ones wrote, so the numbered order
// matters.
void ComputeCarHandling(AutoStruct* car, bool refresh) {
  CarParams& p = *car->Params;
  CarHandling& h = car->Handling;
  CarDrivetrain& d = car->Drive;
  CarModels& models = car->Models;

  // 1.
  const float k = ArcadeFactor(RaceInfo.ArcadeLevel);
  d.DriveType = p.Antrieb;
  h.LockShare = float(p.SperrDiff) * 0.01f;

  // 2. Boxes: the hull's, else the body model's, else the default.
  const MoxModel* body = ModelAt(models.BodyModel);
  float box[6];
  if (body) {
    for (int i = 0; i < 3; ++i) {
      box[i] = body->BoxMin[i];
      box[3 + i] = body->BoxMax[i];
    }
    h.ModelRadius = body->Radius;
    h.ModelExtent[0] = body->BoxMax[0];
    h.ModelExtent[1] = body->BoxMin[2];
    h.ModelExtent[2] = body->BoxMax[2];
  } else {
    std::copy(kDefaultBox, kDefaultBox + 6, box);
    h.ModelRadius = 25.0f;
    h.ModelExtent[0] = kDefaultBox[3];
    h.ModelExtent[1] = kDefaultBox[2];
    h.ModelExtent[2] = kDefaultBox[5];
  }
  // The hull replaces the box but leaves ModelRadius and ModelExtent as the body model or the
  // default set them.
  if (models.CollisionHull) {
    Vec3 lo, hi;
    GetShapeListBounds(models.CollisionHull, &lo, &hi);
    box[0] = lo.x, box[1] = lo.y, box[2] = lo.z;
    box[3] = hi.x, box[4] = hi.y, box[5] = hi.z;
  }
  std::copy(box, box + 6, h.LocalBox);
  // Corners 0..3 go round the bottom and 4..7 round the top in the same order, so corner i + 4
  // lies above corner i. Corner 5, for example, is top, largest x, smallest z.
  const float xs[4] = {box[3], box[3], box[0], box[0]};
  const float zs[4] = {box[5], box[2], box[2], box[5]};
  for (int i = 0; i < 8; ++i) {
    h.BoxCorners[i][0] = xs[i & 3];
    h.BoxCorners[i][1] = i < 4 ? box[1] : box[4];
    h.BoxCorners[i][2] = zs[i & 3];
  }

  // 3. The yaw inertia from the box.
  const float height = (box[4] - box[1]) * 0.1f;
  const float length = (box[5] - box[2]) * 0.1f;
  const float width = (box[3] - box[0]) * 0.1f;
  // The default box is 1.75 wide and 4.5625 long after scaling: 3.06 + 20.82 = 23.88, which with a
  // mass of 1200 gives about 2865 before DrehImpFa. Step 7 uses this value; step 16 then
  // overwrites it.
  p.DrehImp = (width * width + length * length) * p.Masse * 0.1f * p.DrehImpFa;

  // 4.
  h.AirDrag = p.LuftWider * height * width;
  h.EnginePitch = p.Sound0 * 2.0f;
  h.EngineVolume = float(p.SndVolume) * 0.01f;
  // Raising one axle and lowering the other by half the radius difference puts the undersides of
  // the tyres level. With radii 3.2 in front and 3.6 behind, dy is -0.2 and both undersides lie
  // 3.4 below ReifYpos.
  const float dy = (p.ReifRadV - p.ReifRadH) * kHalf;
  const auto setMounts = [&] {
    h.WheelMountV[0] = p.ReifXposV, h.WheelMountV[1] = p.ReifYpos + dy, h.WheelMountV[2] = p.ReifZposV;
    h.WheelMountH[0] = p.ReifXposH, h.WheelMountH[1] = p.ReifYpos - dy, h.WheelMountH[2] = p.ReifZposH;
  };
  setMounts();

  // 5. Axle parts move the wheels to where the model's axles hold them.
  for (int i = 0; i < 4; ++i) {
    AxlePart& r = models.AxleParts[i];
    if (r.NodeA < 0) continue;
    const bool front = i < 2;
    // AxleOffset is what remains between the wheel's x position and the reach of the axle part.
    // The z position goes into the parameter block itself, so the centre of mass, the middle axle
    // and the wheels below use the corrected value; of two parts on one axle the later one
    // decides.
    r.AxleOffset = (front ? p.ReifXposV : p.ReifXposH) - (std::fabs(r.PosA[0]) + std::fabs(r.BX));
    (front ? p.ReifZposV : p.ReifZposH) = r.PosA[2] + r.SignedBZ;
  }
  // The mounts are copies, so they must be taken again after the z positions changed.
  setMounts();

  // 6. Centre of mass, lower at higher arcade levels.
  h.FrontWeight = float(p.GewichtV) * 0.01f;
  const float f = h.FrontWeight;
  // H is the height of the centre of mass above the undersides of the tyres. Dividing it by 1.25 k
  // + 1 lowers the centre: with H = 9 and k = 1 it becomes 4, so the centre drops by 5.
  const float H = (p.ReifRadV + p.ReifRadH) * kHalf + (p.SchwpHoch - p.ReifYpos);
  h.CentreOfMass[0] = 0.0f;
  h.CentreOfMass[1] = H / (1.25f * k + 1.0f) - H + p.SchwpHoch;
  h.CentreOfMass[2] = p.ReifZposV * f + p.ReifZposH * (1.0f - f);

  // 7.
  const float yaw = p.DrehImp * (kHalf * k + 1.0f);
  h.Inertia[0] = kInertiaX * yaw;
  h.Inertia[1] = yaw;
  h.Inertia[2] = 0.7f * yaw;

  // 8. Slip, springs, cameras.
  h.SlipV = PositiveOr(p.SchlupfV, 1.0f, "SchlupfV", car) * (0.25f * k + 1.0f);
  h.SlipH = PositiveOr(p.SchlupfH, 1.0f, "SchlupfH", car) * (0.25f * k + 1.0f);
  h.SlipRedV = float(p.SchRedV);
  h.SlipRedH = float(p.SchRedH);
  h.ReturnTorque = p.RuekStell / (kHalf * k + 1.0f);
  h.CarMass = p.Masse;
  h.TravelMin = p.FederMin;
  h.TravelMax = p.FederMax;
  h.SpringRate = p.FederCof * kSpringScale;
  h.DamperRate = h.SpringRate * 0.05f;
  h.AntiRoll = p.Stabi;
  h.ChaseDistance = p.ChaseDistance;
  h.ChaseHeight = p.ChaseHeight;
  for (int i = 0; i < 3; ++i) h.CockpitEye[i] = p.CockpitEye[i];
  h.EyeHeight = p.EyeHeight;
  h.MountForward = p.MountForward;
  h.MountHeight = p.MountHeight;
  h.TyreRadiusV = p.ReifRadV;
  h.TyreRadiusH = p.ReifRadH;
  h.RpmStep = p.NMStep;
  // Draws the rear grip factor toward 1 as k grows, which evens out front and rear: a GripHX of
  // 1.2 becomes 1.068 at k = 1.
  h.GripRear = (1.0f - 0.66f * k) * (p.GripHX - 1.0f) + 1.0f;
  // The count must be in range before step 9: the top gear is at index GearCount + 1, and 7 gears
  // reach index 8, the last of the nine ratios.
  if (p.GearCount < 1 || p.GearCount > 7) {
    DebugLog("Handling: car %d: %d gears, using %d\n", car->SlotIndex, p.GearCount,
             std::clamp(p.GearCount, 1, 7));
    p.GearCount = std::clamp(p.GearCount, 1, 7);
  }
  d.GearCount = int16_t(p.GearCount);
  d.MaxRpm = p.MaxRpm;

  // 9. Gear ratios: reverse, neutral and the forward gears.
  for (int i = 0; i < 9; ++i) d.GearRatios[i] = i <= d.GearCount + 1 ? p.GearRatio[i] * p.HintAchs : 0.0f;

  // 10. The torque curve; its first zero from step 1 on ends the rev range.
  float peak = 0.0f;
  // z stays 31 when the table has no earlier zero, and entry 31 is forced to 0, so the curve ends
  // in a zero at z in either case. Since z is at least 1, reading entry z - 1 in step 13 is valid.
  int z = 31;
  for (int i = 0; i < 32; ++i) {
    d.TorqueCurve[i] = i < 31 ? float(p.NMFaktor) * 0.01f * (kHalf * k + 1.0f) * p.TorqueTable[i] : 0.0f;
    peak = std::max(peak, d.TorqueCurve[i]);
    if (i >= 1 && z == 31 && d.TorqueCurve[i] == 0.0f) z = i;
  }
  const float step = h.RpmStep;
  // The curve, not the parameter, sets the highest rpm: a first zero at step 16 with steps of 500
  // gives 8000.
  d.MaxRpm = float(z) * step;

  // 11.
  d.MaxTorque = peak;
  d.ClutchTorque = 2.0f * peak;
  const float driven = d.DriveType == 1 ? p.ReifRadV : p.ReifRadH;
  const float topRatio = d.GearRatios[d.GearCount + 1];
  // Wheel speed in radians per second times the driven wheel's radius in physics units. 8000 rpm
  // is 837.7 rad/s; with a top ratio of 4 and a radius of 3.3 the estimate is about 69. A ratio
  // that is not positive gives 0 and avoids the division.
  d.TopSpeedEst = topRatio > 0.0f ? d.MaxRpm * kRpmToRadS / topRatio * driven * 0.1f : 0.0f;
  d.EngineInertia = p.EngineInertiaFa * peak * 0.0003f;
  // Uses the peak from before step 12, which adds this friction to the curve's positive entries.
  // Entries at zero stay zero there, so the end of the rev range does not move.
  d.EngineFriction = p.FrictionFa * peak * 0.00033333333f;

  // 12. Friction grows with the rpm.
  for (int j = 0; j <= 30; ++j)
    if (d.TorqueCurve[j] > 0.0f) d.TorqueCurve[j] += float(j) * step * d.EngineFriction * kFrictionPerRpm;

  // 13. Rev limits: where the net torque falls to 0 between steps z - 1 and z.
  const auto revLimit = [&](float torqueFactor, float rpmFactor) {
    const float r0 = float(z - 1) * step * rpmFactor, r1 = float(z) * step * rpmFactor;
    const float n1 = d.TorqueCurve[z] * torqueFactor - d.EngineFriction * r1 * kFrictionPerRpm;
    const float n0 = d.TorqueCurve[z - 1] * torqueFactor - d.EngineFriction * r0 * kFrictionPerRpm;
    const float span = n1 - n0;
    // Both points with the same net torque: the limit is the step itself.
    if (!(std::fabs(span) > 0.0f) || !std::isfinite(span)) return r1;
    // Linear interpolation to the zero crossing. With net torque 3 at 7500 rpm and -1 at 8000, s
    // is -1 / -4 = 0.25 and the limit is 7875.
    const float s = n1 / span;
    return (1.0f - s) * r1 + s * r0;
  };
  d.RevLimit = revLimit(1.0f, 1.0f);
  // Nitro triples the torque and stretches the rpm axis by 1.2 before the same search.
  d.RevLimitNitro = revLimit(kNitroTorque, kInertiaX);

  // 14. Grip; a towed trailer's wheels take the same.
  h.GripBase = (k + 1.0f) * p.Grip;
  Haenger* trailer = nullptr;
  if (car->Identity.TrailerIndex >= 0 && car->Identity.TrailerIndex < kTrailerSlots)
    trailer = &TrailerArray[car->Identity.TrailerIndex];
  if (trailer)
    for (int i = 0; i < trailer->WheelCount && i < kTrailerWheelSlots; ++i)
      trailer->Wheels[i].grip = h.GripBase;

  // 15.
  for (int i = 0; i < 3; ++i) {
    h.HeadPivot[i] = p.HeadPivot[i];
    h.SteeringWheelPivot[i] = p.SteeringWheelPivot[i];
  }
  h.SteeringWheelTilt = p.SteeringWheelTilt;

  // 16. The body's mass.
  RigidBody& b = car->Body;
  // The shapes give the first mass and inertia; for a dynamic body SetMass then brings in the
  // car's own mass. DrehImp is read back after both, from the diagonal element of the vertical
  // axis.
  b.SetMassFromShapes(100.0f, p.DrehImpFa);
  // The body's mass becomes the car's (its inertia scaled along).
  if (b.motionType == kMotionDynamic && h.CarMass > 0.0f) b.SetMass(h.CarMass);
  p.DrehImp = b.bodyInertia.m[4];
  b.localCom = Vec3{h.CentreOfMass[0], h.CentreOfMass[1], h.CentreOfMass[2]} * 0.1f;
  b.airDrag = h.AirDrag;
  const int32_t wheelCount = std::clamp(models.WheelCount, 0, kCarWheelSlots);
  b.wheelCount = wheelCount;

  // 17. The wheels, with the share of the weight each spring carries.
  const float midT =
      p.ReifZposV != p.ReifZposH ? (models.MidAxleZ - p.ReifZposH) / (p.ReifZposV - p.ReifZposH) : 0.5f;
  float shareFront = f, shareRear = 1.0f - f, shareMid = 0.0f;
  if (models.HasMidAxle) {
    // The middle axle takes load from both neighbours, more from the nearer one, and the sum stays
    // 1. With midT 0.5 and f 0.6 it takes a third of each: front 0.4, rear 0.267, middle 0.333.
    const float a = (1.0f - midT) / (2.0f - midT) * shareRear;
    const float c = midT / (midT + 1.0f) * f;
    shareRear -= a;
    shareMid = a + c;
    shareFront = f - c;
  }
  float hitchFactor = 1.0f;
  if (models.HighHitch && trailer && b.mass > 0.0f) {
    const float q = trailer->Body.mass / b.mass;
    // A trailer heavier than the car stiffens the springs mounted behind the car's origin: 1.5
    // times the car's mass gives a factor of 2.
    if (q > 1.0f) hitchFactor = (q - 1.0f) * 2.0f + 1.0f;
  }
  const float slipMid = 1.0f / ((1.0f - midT) * h.SlipH + midT * h.SlipV);
  for (int i = 0; i < wheelCount; ++i) {
    PhysWheel& w = car->Wheels[i];
    const int axle = i / 2;  // 0 front, 1 rear, 2 middle
    // Even wheels sit at negative x and odd ones at positive x, so one mount per axle serves both
    // sides.
    const float side = (i & 1) ? 1.0f : -1.0f;
    float mount[3];
    if (axle == 2) {
      mount[0] = (h.WheelMountH[0] + (h.WheelMountV[0] - h.WheelMountH[0]) * midT) * side;
      mount[1] = h.WheelMountH[1] + (h.WheelMountV[1] - h.WheelMountH[1]) * midT;
      mount[2] = models.MidAxleZ;
    } else {
      const float* from = axle == 0 ? h.WheelMountV : h.WheelMountH;
      mount[0] = from[0] * side;
      mount[1] = from[1];
      mount[2] = from[2];
    }
    w.mountPoint = Vec3{mount[0], mount[1], mount[2]} * 0.1f;
    if (!refresh) w.axleDirection = Vec3{1, 0, 0};
    w.suspensionAxis = Vec3{0, 1, 0};
    w.radius = (i < 2 ? h.TyreRadiusV : h.TyreRadiusH) * 0.1f;
    w.extendedLength = w.springRestLength = h.TravelMin * 0.1f;
    // The spring starts at its extended length, on a refresh too.
    w.suspensionLength = h.TravelMin * 0.1f;
    w.compressedLength = h.TravelMax * 0.1f;
    w.grip = axle == 1 ? h.GripBase * h.GripRear : h.GripBase;
    h.WheelGrip[i] = w.grip;
    // Doubling makes an axle that carries half the weight use SpringRate unchanged.
    float s = (axle == 0 ? shareFront : axle == 1 ? shareRear : shareMid) * 2.0f;
    if (mount[2] < 0.0f) s *= hitchFactor;
    w.springRate = h.SpringRate * s;
    w.damperRate = h.DamperRate * s * kDamperFactor;
    w.antiRollRate = axle == 0   ? h.AntiRoll * p.StabiBalV * 2.0f
                     : axle == 1 ? h.AntiRoll * (1.0f - p.StabiBalV) * 2.0f
                                 : h.AntiRoll;
    w.skidFactor = axle == 0 ? 1.0f / h.SlipV : axle == 1 ? 1.0f / h.SlipH : slipMid;
    w.skidLiftFactor = h.ReturnTorque;
    w.inertia = w.radius * 3.0f;
    if (!refresh) {
      w.spinRate = w.spinAngle = 0.0f;
      w.driveTorque = w.brakeTorque = 0.0f;
    }
    w.rollingResistance = 0.0f;
    UpdatePhysWheel(&w, &b, 0.0f);
  }

  // 18. The arcade listing of the watched car.
  if (car->SlotIndex == ViewedCarIndex) {
    // Prints k, not the level: level 50 shows as 39.
    DebugLog("--- Arcade: %i ---\n", int(k * 100.0f));
    DebugLog(" RueckSt: %.4f\n", double(h.ReturnTorque));
    DebugLog("  SchwPu: %.4f\n", double(h.CentreOfMass[1]));
    DebugLog(" LuftWid: %.4f\n", double(h.AirDrag));
    DebugLog("    Grip: %.4f\n", double(h.GripBase));
    DebugLog("  GripHX: %.4f\n", double(h.GripRear));
    DebugLog("SchlupfV: %.4f\n", double(h.SlipV));
    DebugLog("SchlupfH: %.4f\n", double(h.SlipH));
    DebugLog(" SchRedV: %.4f\n", double(h.SlipRedV));
    DebugLog(" SchRedH: %.4f\n", double(h.SlipRedH));
  }
}
