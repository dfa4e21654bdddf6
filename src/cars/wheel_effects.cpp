/*
 * Turns each wheel's ground contact, slip and spin into skid marks, tyre smoke, tyre wear, dust,
 * spray and body dirt. Both entry points handle one car for one step of FrameTime and keep their
 * progress per wheel in the car's Effects, so they must see the same car step after step. The
 * first grows a mark as a quad behind the wheel and hands finished pieces to AddSkidMarkSegment.
 * The second spaces particles in time along the wheel's path from its previous to its present
 * position. They touch different fields of WheelFx, so neither depends on the other having run
 * first.
 */
#include "cars/wheel_effects.h"

#include <algorithm>
#include <cmath>

#include "cars/damage_tunables.h"
#include "cars/player_controls.h"
#include "frame/math3d.h"
#include "frame/random.h"
#include "render/models/mox_model.h"
#include "state/car_record.h"
#include "state/engine_frame.h"
#include "state/race_info.h"
#include "state/scenario_records.h"
#include "state/views.h"
#include "world/effects/particles.h"
#include "world/effects/pool_particles.h"
#include "world/effects/skid_marks.h"
#include "world/scenario_loader.h"

namespace {

// Bits of a material's flagBits, so one material can carry both; the hard bit then decides the
// colour and strength of the mark.
constexpr uint16_t kHardSurface = 1;
constexpr uint16_t kSoftSurface = 2;
constexpr int16_t kSprayEffect = 2;
constexpr int16_t kParticleDust = 1;

// Checks both the loaded count and the array's capacity. Callers take null as a material without
// flags, which gives neither marks nor spray.
const SurfaceMaterial* Material(int32_t m) {
  if (m < 0 || m >= SurfaceMaterialCount || m >= kMaxSurfaceMaterials) return nullptr;
  return &SurfaceMaterials[m];
}

inline Vec3 V(const float* p) {
  return {p[0], p[1], p[2]};
}
inline void Put(float* out, const Vec3& v) {
  out[0] = v.x, out[1] = v.y, out[2] = v.z;
}

// The wheel model's half width (its box), 0 without a model.
float WheelHalfWidth(const AutoStruct* car, int i) {
  // Wheels from index 4 up reuse the models of the first four: wheel 5 takes model 1.
  const MoxModel* m = ModelAt(car->Models.WheelModels[i < 4 ? i : i - 4]);
  return m ? (m->BoxMax[0] - m->BoxMin[0]) * 0.5f : 0.0f;
}

// The clamp comes before the cast because converting a negative float to unsigned is undefined. An
// alpha of 0.5 becomes 127.
uint32_t WithAlpha(uint32_t rgb, float a) {
  const uint32_t alpha = uint32_t(std::clamp(a * 255.0f, 0.0f, 255.0f));
  return (alpha << 24) | (rgb & 0xFFFFFF);
}

// Scenarios of class 3 lay no marks and raise grey dust wherever a car
// leaves the track's zone on hard ground.
constexpr int32_t kDustScenarioClass = 3;
constexpr uint32_t kDustColour = 0x909090;

bool DustScenario() {
  return AtmosphereMode == kDustScenarioClass;
}

// The camera mode of the player who drives the car, -1 when none does.
int32_t DriverCameraMode(const AutoStruct* car) {
  const int32_t p = CarInputRecord(car);
  return p >= 0 && p < kPlayerSlots ? CameraViewMode[p] : -1;
}

}  // namespace

void UpdateWheelSlipMarks(AutoStruct* car) {
  const float dt = FrameTime;
  if (dt == 0.0f) return;
  const int32_t wheels = std::clamp(car->Models.WheelCount, 0, kCarWheelSlots);
  const Vec3 right{car->Rot[0], car->Rot[3], car->Rot[6]};
  for (int i = 0; i < wheels; ++i) {
    CarWheelFx& fx = car->Effects.WheelFx[i];
    TyreSkidRecord& seg = car->Effects.SkidRecords[i];
    const WheelGround& g = car->State.Ground[i];
    const Vec3 n = V(g.normal);
    // The car's right axis with its part along the ground normal removed, so the mark's edges lie
    // flat on the slope even when the body rolls.
    Vec3 side = right - n * Dot(right, n);
    side = NormalizeSafe(side);
    const SurfaceMaterial* mat = g.onGround ? Material(g.material) : nullptr;
    const uint16_t flags = mat ? mat->flagBits : 0;
    const float skid = car->State.WheelSkid[i];
    // Soft ground is marked by mere rolling, hard ground only above a skid of 0.5.
    const bool marking =
        !DustScenario() && g.onGround && ((flags & kSoftSurface) || ((flags & kHardSurface) && skid > 0.5f));
    float half = WheelHalfWidth(car, i);
    // Keeps the plain half width for the smoke size, 0 without a model, while the mark falls back
    // to 1 and is drawn 6.7 percent wider than the wheel.
    const float w = half;
    half = (half > 0.0f ? half : 1.0f) * 1.067f;
    fx.SmokeTimer = std::max(fx.SmokeTimer - dt, 0.0f);
    const Vec3 centre = V(car->State.WheelPos[i]);
    if (!marking) {
      // A mark that ends while open gets its last edge here with zero alpha, so it fades out. One
      // that is only started has no end edge yet and is dropped.
      if (seg.State == kSkidOpen) {
        Put(seg.Open.Corners[2].Position, centre + side * half);
        Put(seg.Open.Corners[3].Position, centre - side * half);
        seg.Open.Corners[2].Colour &= 0xFFFFFF;
        seg.Open.Corners[3].Colour &= 0xFFFFFF;
        AddSkidMarkSegment(&seg);
      }
      seg.State = kSkidNone;
      continue;
    }
    float alpha = 0.5f;
    uint32_t colour = g.shadedColour;
    if (flags & kHardSurface) {
      // Skid 0.5 gives about 0.17, and the cap of 0.7 is reached at 0.82. With both surface bits
      // set, a skid below 0.4 gives a negative value, which WithAlpha clamps to 0.
      alpha = std::min((skid - 0.4f) * 1.6666f, 0.7f);
      colour = 0;
      if (alpha > 0.65f && car->State.WheelState[i] != 0) {
        // The timer has already lost dt above, so adding twice that makes it gain dt net. Smoke
        // therefore starts after about one second of skidding above 0.79, and thickens until the
        // timer stops at 4.
        fx.SmokeTimer = std::min(fx.SmokeTimer + 2.0f * dt, 4.0f);
        if (fx.SmokeTimer > 1.0f) {
          const int r1 = RandomInt(), r2 = RandomInt();
          const float size = ((float(r1 % 1500) * 0.002f + 1.5f) * w * 0.5f + 0.8f) * 0.5f;
          const float growth = (float(r2 % 1000) * 0.006f + 2.0f) * fx.SmokeTimer * 0.25f;
          const float still[3] = {0, 0, 0};
          SpawnParticle(car->State.WheelPos[i], still, size, growth, 2.0f * fx.SmokeTimer, 0xD8D8D8,
                        kParticleDust);
        }
        // Wear rises with the timer, so it already grows before smoke shows. Tyres 0 to 3 use
        // components 5 to 8, capped at 100.
        if (GameSwitches.DamageOn && i < 4) {
          float& tyre = car->Wear.Components[5 + i].Value;
          tyre = std::min(tyre + fx.SmokeTimer * dt * DamageTunables.TireTemp, 100.0f);
        }
      }
    }
    const Vec3 fwd{car->Rot[2], car->Rot[5], car->Rot[8]};
    // The first marking step only lays the start edge; the end edge needs a later position of the
    // wheel. Corners run round the quad: 0 and 3 on the minus side, 1 and 2 on the plus side.
    if (seg.State == kSkidNone) {
      seg.State = kSkidStarted;
      Put(fx.StartCentre, centre);
      Put(fx.StartDir, fwd);
      Put(fx.StartNormal, n);
      fx.StartTexture = g.texture;
      seg.Begin = ReplayRecordClock;
      Put(seg.Open.Corners[0].Position, centre - side * half);
      Put(seg.Open.Corners[1].Position, centre + side * half);
      seg.Open.Corners[0].Colour = seg.Open.Corners[1].Colour = WithAlpha(colour, alpha);
      continue;
    }
    const Vec3 start = V(fx.StartCentre);
    const Vec3 along = centre - start;
    const float len = Length(along);
    Put(seg.Open.Corners[2].Position, centre + side * half);
    Put(seg.Open.Corners[3].Position, centre - side * half);
    seg.Open.Corners[2].Colour = seg.Open.Corners[3].Colour = WithAlpha(colour, alpha);
    seg.State = kSkidOpen;
    // The start direction stands in when the wheel has hardly moved, which avoids dividing by
    // zero.
    const Vec3 dir = len > 1e-6f ? along * (1.0f / len) : V(fx.StartDir);
    // True beyond about 18 degrees. A fresh mark starts with the car's forward axis, so a car
    // sliding at 30 degrees (dot 0.87) closes its first piece as soon as it is longer than 1;
    // later pieces compare with the travel direction of the one before.
    const bool turned = Dot(dir, V(fx.StartDir)) < 0.95f;
    const bool newGround = g.texture != fx.StartTexture && Dot(n, V(fx.StartNormal)) < 0.98f;
    if (len > 1.0f && (len > 8.0f || turned || newGround)) {
      SkidMarkCorner c2 = seg.Open.Corners[2], c3 = seg.Open.Corners[3];
      AddSkidMarkSegment(&seg);
      // The end edge starts the next piece.
      seg.State = kSkidStarted;
      // Corner 3 becomes 0 and 2 becomes 1, which keeps each on its own side; the other way round
      // the next quad would cross itself.
      seg.Open.Corners[0] = c3;
      seg.Open.Corners[1] = c2;
      seg.Begin = ReplayRecordClock;
      Put(fx.StartCentre, centre);
      Put(fx.StartDir, dir);
      Put(fx.StartNormal, n);
      fx.StartTexture = g.texture;
    }
  }
}

void UpdateWheelSurfaceEffects(AutoStruct* car) {
  const float dt = FrameTime;
  if (dt == 0.0f) return;
  const int32_t wheels = std::clamp(car->Models.WheelCount, 0, kCarWheelSlots);
  const int32_t camera = DriverCameraMode(car);
  MoxModel* body = ModelAt(car->Models.BodyModel);
  const bool dustScenario = DustScenario();
  for (int i = 0; i < wheels; ++i) {
    CarWheelFx& fx = car->Effects.WheelFx[i];
    const WheelGround& g = car->State.Ground[i];
    const SurfaceMaterial* mat = g.onGround ? Material(g.material) : nullptr;
    float factor = g.materialFactor;
    uint32_t colour = g.shadedColour;
    const bool front = i < 2;
    bool dust = false, spray = false;
    if (dustScenario) {
      // Off the track's zone on hard ground; not from the front wheels
      // under the hood or cockpit camera.
      if (g.onGround && !car->Track.OnRoad && mat && (mat->flagBits & kHardSurface) &&
          !(front && (camera == 0 || camera == 3))) {
        dust = true;
        colour = kDustColour;
        factor = 1.0f;
      }
    } else if (g.onGround && factor > 0.0f && !(front && camera == 3)) {
      dust = true;
      spray = mat && mat->surfaceClass == kSprayEffect;
    }
    const float vf = car->State.WheelForwardVel[i], vs = car->State.WheelSideVel[i];
    const float radius = front ? car->Handling.TyreRadiusV : car->Handling.TyreRadiusH;
    // The tyre's surface speed in the units of the wheel velocities. It equals vf when the wheel
    // rolls freely, so vf - w is the slip of a locked or spinning wheel.
    const float w = radius * 0.1f * car->State.WheelSpinRate[i];
    // Dirt.
    if (!dustScenario && g.onGround && body) {
      float& d = body->DirtAmount;
      const float slip = std::sqrt(vs * vs + (vf - w) * (vf - w));
      // Dirt builds ever more slowly: at 0.25 the rate is half that of a clean body, and at 1 it
      // is zero. The 0.01 lets slip add a little even where the factor is 0.
      d = std::min(d + slip * (factor + 0.01f) * (1.0f - std::sqrt(std::max(d, 0.0f))) * dt * 0.0001f, 1.0f);
    }
    const PhysWheel& pw = car->Wheels[i];
    // Axes are rows here, while the car's Rot holds them in columns.
    const Mat3& W = pw.worldRotation;  // rows: side, up, forward
    const Vec3 sideAx = Row(W, 0), upAx = Row(W, 1), fwdAx = Row(W, 2);
    const Vec3 prev = V(car->State.WheelPrevPos[i]), now = V(car->State.WheelPos[i]);
    // Dust.
    if (!dust) {
      fx.DustTravel = fx.DustNext = 0.0f;
    } else {
      float side = vs, fwd = vf - w, q;
      if (dustScenario) {
        // The dust streams back from the tyres, out to the car's sides.
        q = std::sqrt(std::fabs(w * vf));
        side = (i & 1) ? vs + 0.33f * q : vs - 0.33f * q;
        fwd = 3.0f * vf;
      } else {
        q = std::sqrt(side * side + fwd * fwd);
      }
      const float h = 0.5f * q;
      // Despite its name this counts seconds, as does DustNext, the moment the next puff is due.
      fx.DustTravel += dt;
      if (h <= 1.0f || !(factor > 0.0f)) {
        fx.DustTravel = fx.DustNext = 0.0f;
      } else {
        // Seconds between puffs: factor 1 and h 4 give 1/12, or twelve a second.
        const float gap = 1.0f / (factor * h * 3.0f);
        const MoxModel* wm = ModelAt(car->Models.WheelModels[i < 4 ? i : i - 4]);
        const float k = wm && !dustScenario ? (wm->BoxMax[0] + 1.0f) * 0.5f : 1.0f;
        int made = 0;
        while (fx.DustTravel > fx.DustNext) {
          if (made++ >= kMaxWheelEmissionsPerStep) {
            // Drops the backlog once the cap is hit; otherwise it would carry over into the
            // following steps.
            fx.DustNext = fx.DustTravel;
            break;
          }
          // The share of this step at which the puff was due, 0 at its start, so puffs spread
          // along the wheel's path instead of clumping at its end.
          const float f = (fx.DustNext - (fx.DustTravel - dt)) / dt;
          const Vec3 p = prev + (now - prev) * f;
          const int r1 = RandomInt(), r2 = RandomInt(), r3 = RandomInt(), r4 = RandomInt(), r5 = RandomInt();
          const float a = 0.5f * (side + (float(r1 % 200) - 100.0f) * 0.01f * h * 0.4f);
          const float b = 0.5f * (float(r2 % 100) * 0.01f * h * -0.05f);
          const float c = 0.5f * (fwd - float(r3 % 100) * 0.01f * h * 0.1f);
          const Vec3 v = sideAx * a + upAx * b + fwdAx * c;
          const float size = (float(r4 % 1000) * 0.001f + 0.5f) * k * 2.0f;
          const Vec3 at = p - v * ((1.0f - f) * dt * 10.0f);
          SpawnParticle(&at.x, &v.x, size, 0.5f + 0.0015f * float(r5 % 1000), 4.0f, colour, kParticleDust);
          fx.DustNext += gap;
        }
      }
    }
    // Spray.
    if (!spray) {
      fx.SprayTravel = fx.SprayNext = 0.0f;
      continue;
    }
    const Vec3 vel = sideAx * vs + fwdAx * vf;
    // Half the velocity of the tyre's contact with the ground. A wheel rolling freely straight
    // ahead gives zero and throws nothing up.
    const Vec3 S = (vel - fwdAx * w) * 0.5f;
    const float s = Length(S);
    fx.SprayTravel += dt;
    if (s <= 1.0f) {
      fx.SprayTravel = fx.SprayNext = 0.0f;
      continue;
    }
    // The mean gap in seconds: s of 2 gives 0.05. The random factor below varies each gap between
    // 0.8 and 1.2 of it.
    const float gstep = 0.1f / s;
    Vec3 e = prev;
    int made = 0;
    while (fx.SprayTravel > fx.SprayNext) {
      if (made++ >= kMaxWheelEmissionsPerStep) {
        fx.SprayNext = fx.SprayTravel;
        break;
      }
      int r[7];
      for (int& x : r) x = RandomInt() % 256;
      PoolParticleSpawn sp{};
      sp.Type = kPoolStone;
      sp.LifeMs = 1000;
      sp.Size = 0.4f + float(r[0]) * 0.2f / 255.0f;
      const Vec3 at =
          e + sideAx * (float(r[1]) * 2.0f / 255.0f - 1.0f) + fwdAx * (float(r[2]) / 255.0f - 0.5f);
      const Vec3 v = S + sideAx * ((float(r[3]) * 0.3f / 255.0f - 0.15f) * s) +
                     upAx * ((float(r[4]) * 0.15f / 255.0f + 0.1f) * s) +
                     fwdAx * ((float(r[5]) * 0.3f / 255.0f - 0.15f) * s);
      Put(sp.Position, at);
      Put(sp.Velocity, v);
      sp.Colour = 0xFF000000u | (g.colour & 0xFFFFFF);
      SpawnPoolParticle(sp);
      // Moves the emission point on by the mean gap; the factor 10 converts velocity times seconds
      // into position units.
      e += vel * (gstep * 10.0f);
      fx.SprayNext += (0.8f + float(r[6]) * 0.4f / 255.0f) * gstep;
    }
  }
}
