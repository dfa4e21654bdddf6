/*
 * Flies helicopters along rail paths and keeps their shading, sound and trigger state in step.
 * LoadHelis reads the list, CreateHeli fills the next slot of HeliArray, and UpdateHelis advances
 * each one: speed first, then path parameter, bank and pose, from which velocities and the trigger
 * test follow. Slots below HeliCount are in use, and the update, shading and sound passes skip a
 * slot without a Path. Path positions run at ten units to the metre while body positions and
 * speeds are metric, hence the factors 0.1 and 10. Show and hide requests wait in
 * VisibilityCommand until the next UpdateHelis.
 */
#include "traffic/helis.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "ai/road_curve.h"
#include "audio/mixer.h"
#include "audio/volumes.h"
#include "frame/debug_log.h"
#include "physics/world.h"
#include "render/models/model_registry.h"
#include "state/engine_frame.h"
#include "state/race_state.h"
#include "traffic/rail_vehicles.h"
#include "traffic/traffic_frame.h"
#include "traffic/traffic_hooks.h"

AniXBody HeliArray[kHeliSlots];
int32_t HeliCount = 0;

namespace {

const Vec3 kWorldUp{0, 1, 0};

// Clearing Voice afterwards makes a second call harmless. Sound must still be valid here, as it is
// passed along with the voice.
void StopHeliVoice(AniXBody& h) {
  if (h.Voice >= 0) StopVoice(h.Voice, h.Sound);
  h.Voice = -1;
}

// The second derivative of the segment's curve at t.
Vec3 CurveSecondDerivative(const RailSegment& s, float t) {
  Vec3 out;
  for (int i = 0; i < 3; ++i) {
    float a3, a2;
    RoadCurveCoefficients(s.Start, i, &a3, &a2);
    (&out.x)[i] = 6.0f * a3 * t + 2.0f * a2;
  }
  return out;
}

// u within [0, range]; a NaN is 0.
float ClampParam(float u, float range) {
  return u > 0.0f ? std::min(u, range) : 0.0f;
}

}  // namespace

float HeliPathDistance(const AniXBody& h, float u) {
  const RailPath& p = *h.Path;
  const float clamped = u > 0 ? std::min(u, float(p.EdgeCount)) : 0.0f;
  const int32_t i = std::min(int32_t(clamped), int32_t(p.EdgeCount));
  const float f = clamped - float(i);
  // Distance is interpolated linearly within an edge, the last one ending at TotalLength: u = 2.25
  // between run distances 100 and 140 gives 110.
  const float next = i + 1 < p.EdgeCount ? p.Segments[i + 1].RunDist : p.TotalLength;
  return p.Segments[i].RunDist + (next - p.Segments[i].RunDist) * f;
}

float HeliParamAtDistance(const RailPath& path, float range, float u, float d) {
  u = ClampParam(u, range);
  if (d == 0 || std::isnan(d)) return u;
  const Vec3 p0 = RailPoint(path, u);
  const float wanted = std::fabs(d), sign = d > 0 ? 1.0f : -1.0f;
  const float speed = Length(RailTangent(path, u));
  // The first step assumes constant speed along the curve: 10 units at a tangent length of 50 is
  // 0.2 of the parameter. Each round then corrects by the remaining error, so a chord of 9 adds
  // another 0.02, and a chord that is too long steps back.
  float step = speed > 1e-6f ? wanted / speed : 0.0f, previous = 0;
  for (int k = 0; k < 5; ++k) {
    u = ClampParam(u + step * sign, range);
    const float chord = Length(RailPoint(path, u) - p0);
    // An unchanged chord also ends the search, as when the parameter is held at an end of the
    // range.
    if (std::fabs(chord - previous) < 0.0001f || std::fabs(wanted - chord) < 0.0001f) break;
    const float v = Length(RailTangent(path, u));
    step = v > 1e-6f ? (wanted - chord) / v : 0.0f;
    previous = chord;
  }
  return u;
}

float HermiteCurvature(const RailSegment& s, float t, const Vec3& axis) {
  const Vec3 d1 = RoadCurveDerivative(s.Start, t), d2 = CurveSecondDerivative(s, t);
  const float l = Length(d1);
  // A vanishing tangent has no direction and would divide by zero; the negated test catches a NaN
  // length too.
  if (!(l > 1e-6f)) return 0.0f;
  return Dot(axis, Cross(d1, d2)) / (l * l * l);
}

bool LoadHeliModel(AniXBody* h, const char* name) {
  h->Reserved = 0;
  std::snprintf(h->Name, sizeof h->Name, "%s", name);
  h->Model = LoadRailModel(name, h->Box, &h->Hull);
  if (h->Model < 0) {
    h->Hull = nullptr;
    return false;
  }
  // Box[1] is the lowest y of the model, which the pose code subtracts to set the model's
  // underside on the path.
  h->BottomY = h->Box[1];
  h->Sound = LoadRailSound(name);
  h->Voice = -1;
  return true;
}

int32_t CreateHeli(const char* pathName, const char* modelName) {
  // 1.
  if (HeliCount >= kHeliSlots) return -1;
  RailPath* path = FindRailPath(pathName);
  if (!path || path->EdgeCount < 1 || !path->Segments) return -1;
  // 2.
  AniXBody& h = HeliArray[HeliCount];
  // The count rises only after the model has loaded, so a failure here leaves the slot for the
  // next call.
  if (!LoadHeliModel(&h, modelName)) return -1;
  // 3.
  const int32_t index = HeliCount++;
  InitRailBody(h, h.Hull);
  h.TriggerStateCount = 0;
  h.Path = path;
  // 4.
  Vec3 p = RailPoint(*path, 0.0f);
  p.y -= h.BottomY;
  Vec3 d = RailTangent(*path, 0.0f);
  d.y = 0.0f;
  SetRailBodyPose(h, p * 0.1f, d, kWorldUp);
  // 5. The range is the helicopter's own: the path stays as it is.
  h.Param = 0.0f;
  // Stopping just short of the edge count keeps the whole part a valid edge index: 4 edges give
  // 3.999, which is still edge 3.
  h.ParamRange = float(path->EdgeCount) - 0.001f;
  h.TargetSpeed = 50.0f;
  h.Speed = 0.0f;
  h.Accel = 5.0f;
  h.SmoothedAccel = h.Bank = 0.0f;
  h.ViewDist = 8000.0f;
  h.Braking = false;
  h.VisibilityCommand = 0;
  // 6.
  h.InShadow = RailBodyInShadow(h, h.Box);
  h.ShadeLevel = float(h.InShadow);
  return index;
}

void LoadHelis(const char* folder) {
  // Whatever an earlier race left goes first: a load never adds to it.
  if (HeliCount > 0) {
    DebugLog("Helis: %d helicopters of an earlier race are freed first\n", int(HeliCount));
    FreeHelis();
  }
  TextReader& r = HeliPathReader;
  r.Rewind();
  char path[260];
  // 0 looking for "#Track", 1 "#Object" due, 2 the "#Start" line, 3 the
  // "#Speed" line (each of the two optional: another line there is skipped).
  int state = 0;
  AniXBody* h = nullptr;
  auto finish = [&] {
    // 3.
    if (h) {
      // The pending hide takes effect in the UpdateHelis call at the end of the load. The start
      // values are saved for RestartHelis, since flying and braking overwrite the live ones.
      h->VisibilityCommand = -1;
      h->StartParam = h->Param;
      h->StartTargetSpeed = h->TargetSpeed;
      h->StartAccel = h->Accel;
    }
    h = nullptr;
    state = 0;
  };
  while (r.NextLine()) {
    const bool any = r.NextToken();
    const bool track = any && strcasecmp(r.token, "#Track") == 0;
    if (state == 1) {
      if (!any || strcasecmp(r.token, "#Object") != 0 || !r.NextToken()) {
        DebugLog("Helis: %s: a \"#Track\" line without \"#Object\" after it; the rest is skipped\n", r.name);
        // State 0 keeps the check after the loop from finishing a block that never got its
        // helicopter.
        state = 0;
        break;
      }
      // 1.
      const int32_t index = AcceptRailModelName(r.name, r.token) ? CreateHeli(path, r.token) : -1;
      // If creation failed, h stays null and the rest of the block is still read, but its values
      // go nowhere.
      h = index >= 0 ? &HeliArray[index] : nullptr;
      // Replaces the defaults of CreateHeli, so without a speed from the list the helicopter
      // stands at its start.
      if (h) h->Param = h->Speed = h->TargetSpeed = 0.0f;
      state = 2;
      continue;
    }
    if (state >= 2 && !track) {
      // 2.
      const char* keyword = state == 2 ? "#Start" : "#Speed";
      if (any && strcasecmp(r.token, keyword) == 0) {
        r.NextToken();
        const float value = r.TokenFloat();
        if (h && state == 2) h->Param = ClampParam(value, h->ParamRange);
        if (h && state == 3) h->Speed = h->TargetSpeed = RailListSpeed(r.name, value);
      }
      if (state == 3)
        finish();
      else
        state = 3;
      continue;
    }
    // A new "#Track" closes a block that lacks its optional lines, and the same line then opens
    // the next one.
    if (state >= 2) finish();
    if (track && r.NextToken()) {
      const int n = std::snprintf(path, sizeof path, "%s\\Tracks\\%s", folder, r.token);
      if (n < 0 || size_t(n) >= sizeof path) path[0] = 0;  // finds no path
      state = 1;
    }
  }
  if (state >= 2) finish();
  // 4.
  UpdateHelis(0.0f);
}

void ComputeHeliTransform(AniXBody* h) {
  if (!h || !h->Path) return;
  const RailPath& path = *h->Path;
  // 1.
  Vec3 p = RailPoint(path, h->Param);
  p.y -= h->BottomY;
  // 2.
  Vec3 t = RailTangent(path, h->Param);
  t.y = 0.0f;
  float l = Length(t);
  // A vertical tangent leaves nothing on the ground plane, so the divisor becomes 1.
  if (l < 0.00000001f) l = 1.0f;
  const Vec3 dir{t.x / l, 0.0f, t.z / l};
  // 3. and 4.
  const float g = Gravity != 0.0f ? Gravity : 12.0f;
  // The pitch is a slope against the unit direction: 5 m/s^2 at gravity 12 gives 5 / 12 * 0.25,
  // about 0.104, nose down. While braking the nose-up slope is limited.
  float pitch = h->SmoothedAccel / g * 0.25f;
  if (h->Braking) pitch = std::max(pitch, -0.1933f);
  // Bank is a curvature per metre, so times speed squared it is the sideways acceleration: 0.01 at
  // 20 m/s is 4 m/s^2, a lean of about 0.042.
  const float bank = h->Bank * h->Speed * h->Speed / g * 0.125f;
  // 5.
  SetRailBodyPose(*h, p * 0.1f, Vec3{dir.x, -pitch, dir.z}, Vec3{dir.z * bank, 1.0f, -dir.x * bank});
}

void UpdateHelis(float dt) {
  for (int32_t i = 0; i < HeliCount; ++i) {
    AniXBody& h = HeliArray[i];
    if (!h.Path) continue;
    // 1.
    if (!h.enabled && h.VisibilityCommand == 0) continue;
    if (h.VisibilityCommand != 0) {
      h.enabled = h.VisibilityCommand > 0 ? 1 : 0;
      h.VisibilityCommand = 0;
    }
    const RailPath& path = *h.Path;
    // 2.
    const float r = (path.TotalLength - HeliPathDistance(h, h.Param)) * 0.1f;
    if (r < 0.01f) {
      h.Speed = h.TargetSpeed = 0.0f;
    } else {
      // The deceleration that stops exactly at the path's end: 20 m/s with 40 m left needs 400 /
      // 80 = 5, which starts the braking. Braking then stays on and the value is worked out anew
      // each step.
      const float n = h.Speed * h.Speed / (2.0f * r);
      if (n >= 5.0f || h.Braking) {
        h.Braking = true;
        h.Accel = n;
        h.TargetSpeed = 0.0f;
      }
    }
    // 3.
    // (A step of no time changes no speed, whatever the acceleration.)
    const float before = h.Speed, change = dt > 0 ? h.Accel * dt : 0.0f;
    if (h.Speed < h.TargetSpeed)
      h.Speed = std::min(h.Speed + change, h.TargetSpeed);
    else if (h.Speed > h.TargetSpeed)
      h.Speed = std::max(h.Speed - change, h.TargetSpeed);
    // 4.
    if (dt > 0) {
      // Taken from the speed actually gained, so it falls to 0 once the target is reached. The
      // exponential easing depends on elapsed time rather than the number of steps.
      float a = (h.Speed - before) / dt;
      if (h.Braking) a *= 0.5f;
      h.SmoothedAccel += (a - h.SmoothedAccel) * (1.0f - std::exp(-2.0f * dt));
    }
    // 5.
    h.Param = HeliParamAtDistance(path, h.ParamRange, h.Param, h.Speed * dt * 10.0f);
    // 6.
    float t;
    const RailSegment& seg = RailSegmentOf(path, h.Param, &t);
    h.Bank += (HermiteCurvature(seg, t, kWorldUp) * 10.0f - h.Bank) * (1.0f - std::exp(-2.0f * dt));
    // 7. and 8.
    const Vec3 oldPosition = h.position;
    const Quat oldOrientation = h.orientation;
    ComputeHeliTransform(&h);
    if (dt > 0)
      SetRailBodyVelocities(h, oldPosition, oldOrientation, dt);
    else
      h.angularVelocity = Vec3{0, 0, 0};
    // 9.
    if (h.enabled && dt > 0 && g_TrafficHooks.testObjectTriggers) {
      const float a[3] = {oldPosition.x * 10.0f, oldPosition.y * 10.0f, oldPosition.z * 10.0f};
      const float b[3] = {h.position.x * 10.0f, h.position.y * 10.0f, h.position.z * 10.0f};
      g_TrafficHooks.testObjectTriggers(a, b, kTriggerHelicopter, h.TriggerStates, &h.TriggerStateCount,
                                        kVehicleTriggerEntries, "Helis", i);
    }
  }
}

void UpdateHeliShading() {
  for (int32_t i = 0; i < HeliCount; ++i) {
    AniXBody& h = HeliArray[i];
    if (!h.Path) continue;
    // Hidden helicopters are shaded too; ShadeLevel eases towards the new shadow state instead of
    // jumping.
    h.InShadow = RailBodyInShadow(h, h.Box);
    h.ShadeLevel = EaseRailShade(h.ShadeLevel, h.InShadow, h, FrameTime);
  }
}

void QueueHeliModel(AniXBody* h) {
  if (h && h->Path && h->enabled) QueueRailBodyModel(*h, h->Model, h->ShadeLevel, h->ViewDist);
}

void UpdateHeliSounds() {
  for (int32_t i = 0; i < HeliCount; ++i) {
    AniXBody& h = HeliArray[i];
    if (!h.Path) continue;
    if (!h.enabled) {
      StopHeliVoice(h);
      continue;
    }
    if (h.Sound < 0) continue;
    // A voice that no longer plays this sound is forgotten, not stopped, as it may be serving
    // another one.
    if (h.Voice >= 0 && !VoicePlays(h.Voice, h.Sound)) h.Voice = -1;
    if (h.Voice < 0) {
      // Asking for two free voices leaves one over for other sounds.
      if (FreeVoiceCount() >= 2)
        h.Voice = PlaySampleAtVolume(h.Sound, kPlayLoop, kVoicePositional, EffectsVolume);
      continue;
    }
    SetVoiceRefDistance(h.Voice, 150.0f);
    SetVoicePosition(h.Voice, h.position.x, h.position.y, h.position.z);
  }
}

void RestartHelis() {
  for (int32_t i = 0; i < HeliCount; ++i) {
    AniXBody& h = HeliArray[i];
    h.Accel = h.StartAccel;
    h.Param = h.StartParam;
    h.TargetSpeed = h.StartTargetSpeed;
    h.Speed = h.SmoothedAccel = h.Bank = 0.0f;
    h.enabled = 1;
    // The hide command makes UpdateHelis pose the helicopter at its start once and then overrides
    // the enabled flag set above.
    h.VisibilityCommand = -1;
    h.Braking = false;
    StopHeliVoice(h);
  }
  UpdateHelis(0.0f);
}

void FreeHelis() {
  for (int32_t i = 0; i < HeliCount; ++i) {
    AniXBody& h = HeliArray[i];
    // The voice goes first because stopping it needs Sound, and the body leaves the physics world
    // before its shapes are released.
    StopHeliVoice(h);
    h.Path = nullptr;
    if (CurrentPhysicsWorld) CurrentPhysicsWorld->RemoveBody(&h);
    h.FreeShapeInstances();
    h.shapes = nullptr;
    if (h.Model >= 0) FreeModel(h.Model, true);
    h.Model = -1;
    // Only the pointer is dropped, as the hull is freed with the model.
    h.Hull = nullptr;
    h.Sound = -1;
    h.Reserved = 0;
  }
  HeliCount = 0;
}
