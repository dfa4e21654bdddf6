/*
 * Keeps the state of the cars' lamps and exhaust flames and draws both. The update functions ease
 * brake light and flame levels over time and pack the outcome into LampState: lamp bits in the low
 * six, flame levels above them, with each writer preserving the other's part. UpdateBrakeLights
 * has to run before UpdateCarLampStates for the brake bit to follow the current frame. The drawing
 * functions turn the markers of the body model, and of a towed trailer for the lights, into glow
 * sprites and flames.
 */
#include "cars/car_lamps.h"

#include <algorithm>
#include <cmath>

#include "cars/car_build.h"
#include "cars/trailers.h"
#include "frame/math3d.h"
#include "frame/random.h"
#include "render/models/flame_banner.h"
#include "render/models/mox_model.h"
#include "render/renderer.h"
#include "state/car_record.h"
#include "state/engine_frame.h"
#include "state/race_state.h"
#include "state/view_record.h"
#include "state/views.h"
#include "world/effects/glow_sprites.h"

namespace {

constexpr int kMaxFlameLevel = 31;

// The next 8-bit value of the shared generator.
uint32_t RandomByte() {
  return uint32_t(RandomInt()) & 0xFF;
}

// Rounds to the nearest step and clamps to 0..31, so the result fits five bits: 0.5 gives 16, and
// a shift level above 1 gives 31.
uint16_t Level31(float level) {
  return uint16_t(std::clamp(int(std::floor(level * float(kMaxFlameLevel) + 0.5f)), 0, kMaxFlameLevel));
}

// Light of a marker placed by the car (or trailer) pose.
void LampSprite(const float* pos, const float* rot, const MoxMarker& light, const float* localDir, float size,
                uint32_t colour, int id, int list) {
  // The position is rotated and then moved by the pose, while the direction is rotated without the
  // move.
  const float* p = light.Position;
  float at[3], dir[3];
  for (int r = 0; r < 3; ++r) {
    at[r] = pos[r] + rot[r * 3] * p[0] + rot[r * 3 + 1] * p[1] + rot[r * 3 + 2] * p[2];
    dir[r] = rot[r * 3] * localDir[0] + rot[r * 3 + 1] * localDir[1] + rot[r * 3 + 2] * localDir[2];
  }
  AddGlowSprite(at, dir, size, colour, id, list);
}

// The lights of one model, its sprites carrying the car's index `id`; true
// when it carries siren lights.
bool DrawModelLights(const MoxModel& m, const PartStateBlock* parts, const float* pos, const float* rot,
                     uint16_t lamps, float brake, bool siren, float t, int id) {
  bool hasSiren = false;
  for (int32_t n = 0; n < m.NodeCount; ++n) {
    // A negative detach word skips the node with its lights. A siren whose lights all sit on such
    // nodes therefore no longer counts as present. Nodes beyond the part slots have no state and
    // are drawn.
    if (parts && n < kPartStateSlots && parts->DetachWords[n] < 0) continue;
    // Markers form a linked list per node; an index outside the marker array ends it.
    for (int32_t k = m.Nodes[n].FirstMarker; k >= 0 && k < m.MarkerCount; k = m.Markers[k].NextMarker) {
      const MoxMarker& l = m.Markers[k];
      const float zAxis[3] = {l.Matrix[8], l.Matrix[9], l.Matrix[10]};
      uint32_t colour = l.Colour;
      float size = 0.0f;
      // Size, Phase and Duty change meaning with the kind: Phase is a second size for kinds 2 and
      // 3, a shift in periods for kind 8 and an angle in degrees for kind 9.
      switch (l.Kind) {
        case 2:
          size = (lamps & kLampFlash) ? l.Phase : l.Size;
          break;
        case 3:
          // With a Size the lamp glows all the time and grows with the brake: Size 2, Phase 6 and
          // brake 0.5 give 4. Without one it shows under braking at full size, and its alpha is
          // scaled instead, 200 becoming 100 at brake 0.5.
          if (l.Size > 0.0f) {
            size = (1.0f - brake) * l.Size + brake * l.Phase;
          } else if (brake > 0.0f) {
            size = l.Phase;
            colour = (colour & 0xFFFFFF) | (uint32_t(float(colour >> 24) * brake) << 24);
          }
          break;
        case 4:
          if (lamps & kLampReverse) size = l.Size;
          break;
        case 5:
          if (lamps & kLampIndicator1) size = l.Size;
          break;
        case 6:
          if (lamps & kLampIndicator2) size = l.Size;
          break;
        case 8: {
          // Set before the siren test, so a car with its siren switched off still counts as having
          // one.
          hasSiren = true;
          if (!siren || !(l.Duty > 0.0f)) break;
          // Duty is both the period in seconds and the lit share of it. Duty 0.5 with Phase 0
          // repeats every half second and is lit for the first 0.25 s; Phase 0.5 shifts that by
          // half a period.
          const float x = (t - l.Phase * l.Duty) / l.Duty;
          if (x - std::floor(x) < l.Duty) size = l.Size;
          colour |= 0xFF000000u;
          break;
        }
        case 9: {
          hasSiren = true;
          if (!siren) break;
          // 12.56636 is 4 pi, so the beam makes two turns a second in the plane of the marker's
          // first and third axes.
          const float a = l.Phase * 3.14159265f / 180.0f - 12.56636f * t;
          const float dir[3] = {l.Matrix[0] * std::sin(a) + l.Matrix[8] * std::cos(a),
                                l.Matrix[1] * std::sin(a) + l.Matrix[9] * std::cos(a),
                                l.Matrix[2] * std::sin(a) + l.Matrix[10] * std::cos(a)};
          LampSprite(pos, rot, l, dir, l.Size, colour | 0xFF000000u, id, 3);
          // The sprite is already queued with its turned direction; going on to the shared call
          // below would need a size and use the fixed axis.
          continue;
        }
        default:
          continue;
      }
      if (size > 0.0f) LampSprite(pos, rot, l, zAxis, size, colour, id, l.Kind >= 8 ? 3 : 2);
    }
  }
  return hasSiren;
}

// The car's trailer while it is coupled and its type has a model.
const Haenger* TowedTrailer(const AutoStruct& car) {
  const Haenger* t = CarTrailer(car);
  return t && t->CouplingActive && TrailerModel(*t) ? t : nullptr;
}

}  // namespace

// Flames keep the marker's index in the body model, so this must run again when the car gets
// another model. Without a model the count stays 0, and markers beyond the flame slots are
// ignored.
void InitCarExhaustFlames(AutoStruct* car) {
  CarLamps& l = car->Lamps;
  l.FlameCount = 0;
  const MoxModel* m = ModelAt(car->Models.BodyModel);
  if (!m) return;
  for (int32_t k = 0; k < m->MarkerCount && l.FlameCount < kCarFlameSlots; ++k)
    if (m->Markers[k].Kind == kExtraExhaust) l.Flames[l.FlameCount++] = CarExhaustFlame{k, 0, 0, 0, 0, 0};
}

void UpdateBrakeLights() {
  for (int32_t i = 0; i < CarCount; ++i) {
    AutoStruct& c = CarArray[i];
    if (!c.Present) continue;
    float& level = c.Controls.BrakeLightLevel;
    // The level reaches full in 0.1 s and fades in 0.2 s. A finished car keeps its brake lights
    // on.
    if (c.Controls.Brake >= 0.2f || c.Race.BrakeHoldTime > 0.0f || (c.Flags & CF_Finished))
      level = std::min(level + 10.0f * FrameTime, 1.0f);
    else
      level = std::max(level - 5.0f * FrameTime, 0.0f);
  }
}

void UpdateCarExhaustFlames() {
  const float dt = FrameTime;
  for (int32_t i = 0; i < CarCount; ++i) {
    AutoStruct& c = CarArray[i];
    if (!c.Present) continue;
    CarLamps& l = c.Lamps;
    const int32_t count = std::clamp(l.FlameCount, 0, kCarFlameSlots);
    for (int32_t k = 0; k < count; ++k) {
      CarExhaustFlame& f = l.Flames[k];
      if (c.Controls.NitroActive) {
        // Restarts the target only from 0, so the flicker targets chosen below survive while nitro
        // stays on.
        if (f.NitroTarget == 0.0f) f.NitroTarget = 1.0f;
      } else {
        f.NitroTarget = 0.0f;
      }
      if (c.Drive.ShiftTimer > 0.0f) {
        // ShiftArmed lets one gear change start one flame, however many frames the shift timer
        // runs. Below half the rev limit no flame starts; at 6000 of 8000 rpm the target is 0.75.
        if (!f.ShiftArmed) {
          f.ShiftArmed = 1;
          if (c.Drive.RevLimit > 0.0f && c.Drive.EngineRpm >= 0.5f * c.Drive.RevLimit)
            f.ShiftTarget = c.Drive.EngineRpm / c.Drive.RevLimit;
        }
      } else {
        f.ShiftArmed = 0;
      }
      // While nitro is on, the level flickers: on reaching its target from below it gets a new one
      // in 0.75..0.875, and on reaching that from above one in 0.875..1. When nitro ends the
      // target is 0 and the level falls at 4 per second.
      if (f.NitroLevel < f.NitroTarget) {
        f.NitroLevel += 2.0f * dt;
        if (f.NitroLevel >= f.NitroTarget) {
          f.NitroLevel = f.NitroTarget;
          f.NitroTarget = 0.75f + float(RandomByte()) * 0.125f / 255.0f;
        }
      } else if (f.NitroLevel > f.NitroTarget) {
        f.NitroLevel -= 4.0f * dt;
        if (f.NitroLevel <= f.NitroTarget) {
          f.NitroLevel = f.NitroTarget;
          if (f.NitroTarget > 0.0f) f.NitroTarget = 0.875f + float(RandomByte()) * 0.125f / 255.0f;
        }
      }
      // A shift flame is a single pulse. It climbs at 8 per second, clears its target at the top
      // and then falls at 16 per second: 0.75 takes about 0.09 s up and 0.05 s down.
      if (f.ShiftLevel + f.ShiftTarget > 0.0f) {
        if (f.ShiftLevel < f.ShiftTarget) {
          f.ShiftLevel += 8.0f * dt;
          if (f.ShiftLevel >= f.ShiftTarget) {
            f.ShiftLevel = f.ShiftTarget;
            f.ShiftTarget = 0.0f;
          }
        } else {
          f.ShiftLevel = std::max(f.ShiftLevel - 16.0f * dt, 0.0f);
        }
      }
    }
    // Clearing the upper bits first drops last frame's levels, also for a car without flames. The
    // first flame stands for the car, nitro in bits 11..15 and shift in bits 6..10: levels 1 and
    // 0.5 give 0xF800 + 0x0400.
    l.LampState &= 0x3F;
    if (count > 0)
      l.LampState |=
          uint16_t(Level31(l.Flames[0].NitroLevel) << 11) | uint16_t(Level31(l.Flames[0].ShiftLevel) << 6);
  }
}

void UpdateCarLampStates() {
  const float dt = FrameTime;
  for (int32_t i = 0; i < CarCount; ++i) {
    AutoStruct& c = CarArray[i];
    CarLamps& l = c.Lamps;
    // For other cars IndicatorSwitch and FlashOn are used as found; a computer car derives them
    // from how long it has been blocked.
    if (c.Flags & CF_Computer) {
      const float blocked = c.Ai.BlockedTimer;
      l.IndicatorSwitch = blocked > 1.0f ? 1 : 0;
      // LampFlash is a countdown, lit while above 0. At -0.2 it gains 0.3 to 0.8, so a flash lasts
      // roughly 0.1 to 0.6 s with about 0.2 s of dark between, and the first one comes after 0.2 s
      // of dark.
      if (blocked > 3.0f && blocked < 6.0f) {
        if (l.LampFlash > -0.2f)
          l.LampFlash -= dt;
        else
          l.LampFlash += 0.3f + float(RandomByte()) / 510.0f;
        l.FlashOn = l.LampFlash > 0.0f;
      } else {
        l.LampFlash = 0.0f;
        l.FlashOn = 0;
      }
    }
    l.IndicatorTime = l.IndicatorSwitch ? l.IndicatorTime + dt : 0.0f;
    uint16_t bits = 0;
    if (l.FlashOn) bits |= kLampFlash;
    if (c.Controls.BrakeLightLevel >= 0.5f) bits |= kLampBrake;
    if (c.Drive.Gear < 0) bits |= kLampReverse;
    // The second half of each second is lit, so a new signal starts dark. Switching off resets the
    // time, and switch value 3 blinks both sides.
    if (l.IndicatorTime - std::floor(l.IndicatorTime) > 0.5f) {
      if (l.IndicatorSwitch & 1) bits |= kLampIndicator1;
      if (l.IndicatorSwitch & 2) bits |= kLampIndicator2;
    }
    // Replaces the low six bits and leaves the flame levels that UpdateCarExhaustFlames stored
    // above them.
    l.LampState = uint16_t((l.LampState & ~0x3Fu) | bits);
  }
}

// The glow is stored in the model's materials and not in the car, so cars using the same body
// model need this call before each is drawn.
void SetBrakeLightGlow(AutoStruct* car) {
  MoxModel* m = ModelAt(car->Models.BodyModel);
  if (!m || !m->Materials) return;
  const uint32_t g = uint32_t(std::clamp(car->Controls.BrakeLightLevel, 0.0f, 1.0f) * 255.0f);
  for (int16_t number : car->Params->BrakeLightMaterials) {
    // Material numbers count from 1; 0 or less marks an unused entry.
    if (number <= 0 || number > m->MaterialCount) continue;
    m->Materials[number - 1].Glow = g << 16;
  }
}

void DrawCarLightFlares() {
  // Siren lights follow the replay's time in a replay, so they blink in step with the pictures
  // shown.
  const float t = ReplayMode ? ReplayTime : RaceClock;
  for (int32_t i = 0; i < CarCount; ++i) {
    AutoStruct& c = CarArray[i];
    const MoxModel* m = ModelAt(c.Models.BodyModel);
    if (!m || !c.Present) continue;
    const bool siren = c.Controls.SirenOn != 0;
    const bool hasSiren = DrawModelLights(*m, &c.Parts, c.Pos, c.Rot, c.Lamps.LampState,
                                          c.Controls.BrakeLightLevel, siren, t, i);
    // The lights of the trailer it tows show the car's lamps (and take no
    // part in the siren's run-down).
    if (const Haenger* trailer = TowedTrailer(c)) {
      const MoxModel* tm = ModelAt(TrailerTypeArray[trailer->Type].Model);
      // Body positions are in physics units; times 10 gives world units. The rotation is
      // transposed into the layout LampSprite expects.
      const Vec3 p = trailer->Body.position * 10.0f;
      const float at[3] = {p.x, p.y, p.z};
      float rot[9];
      TransposeMatrix3(trailer->Body.rotation.m, rot);
      DrawModelLights(*tm, &trailer->Parts, at, rot, c.Lamps.LampState, c.Controls.BrakeLightLevel, siren, t,
                      i);
    }
    // A car without siren lights, or a wreck, loses its siren.
    float& phase = c.Models.SirenPhase;
    if (!hasSiren || c.Race.Damage > 70.0f) {
      // From a phase of 1 the siren stops after about 3.3 s; at 0 it stops at once. The step is
      // taken in each call, so a second call within a frame would run it down twice as fast.
      if (phase > 0.0f) phase -= 0.3f * FrameTime;
      if (phase <= 0.0f) {
        c.Controls.SirenOn = 0;
        c.Controls.SirenMode = 0;
        phase = 0.0f;
      }
    }
  }
}

void DrawCarExhaustFlames(float maxDistance) {
  if (!BeginFlameDrawing()) return;
  const ViewRecord* view = CurrentView;
  for (int32_t i = 0; i < CarCount; ++i) {
    AutoStruct& c = CarArray[i];
    const MoxModel* m = ModelAt(c.Models.BodyModel);
    if (!c.Present || !c.DrawnInView || !m) continue;
    // Compares squared distances to avoid a root; without a current view no car is left out for
    // its distance.
    if (view) {
      const float dx = c.Pos[0] - view->CamPos[0], dy = c.Pos[1] - view->CamPos[1],
                  dz = c.Pos[2] - view->CamPos[2];
      if (dx * dx + dy * dy + dz * dz > maxDistance * maxDistance) continue;
    }
    for (int32_t k = 0; k < std::clamp(c.Lamps.FlameCount, 0, kCarFlameSlots); ++k) {
      const CarExhaustFlame& f = c.Lamps.Flames[k];
      // Checked here as well because the index was stored when the flames were set up, while the
      // model is looked up anew.
      if (f.Light < 0 || f.Light >= m->MarkerCount) continue;
      if (f.NitroLevel == 0.0f && f.ShiftLevel == 0.0f) continue;
      const MoxMarker& l = m->Markers[f.Light];
      float local[9], rot[9];
      // The marker's axes lie one after another with a stride of four; they become the columns of
      // a 3x3 matrix.
      for (int r = 0; r < 3; ++r)
        for (int col = 0; col < 3; ++col) local[r * 3 + col] = l.Matrix[col * 4 + r];
      MulMatrix3(local, rot, c.Rot);  // Rot x local
      float at[3];
      for (int r = 0; r < 3; ++r)
        at[r] = c.Pos[r] + c.Rot[r * 3] * l.Position[0] + c.Rot[r * 3 + 1] * l.Position[1] +
                c.Rot[r * 3 + 2] * l.Position[2];
      if (f.NitroLevel > 0.0f) {
        // Phase is the full length and Size caps the other dimension, so a short flame is not
        // wider than it is long. With Size 1 and Phase 4, level 0.1 gives 0.4 by 0.4 and level 1
        // gives 1 by 4.
        const float len = l.Phase * f.NitroLevel;
        DrawFlame(rot, 0, std::min(l.Size, len), len, at[0], at[1], at[2]);
      }
      if (f.ShiftLevel > 0.0f) {
        const float len = l.Phase * f.ShiftLevel;
        DrawFlame(rot, 1, std::min(l.Size, len), len, at[0], at[1], at[2]);
      }
    }
  }
  // Back to the states the rest of the frame expects.
  gfx::Device* d = DeviceD3D;
  if (!d) return;
  // Reached even when no car had a flame, since BeginFlameDrawing has already run by then.
  d->SetIndices(nullptr);
  d->SetStreamSource(0, nullptr, 0, 0);
  d->SetVertexShader(nullptr);
  d->SetPixelShader(nullptr);
  d->SetTexture(1, nullptr);
  d->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 0);
  d->SetRenderState(gfx::D3DRS_ALPHATESTENABLE, 0);
  d->SetRenderState(gfx::D3DRS_SRCBLEND, gfx::D3DBLEND_ONE);
  d->SetRenderState(gfx::D3DRS_DESTBLEND, gfx::D3DBLEND_ZERO);
  d->SetRenderState(gfx::D3DRS_ZWRITEENABLE, 1);
}
