/*
 * Places the camera of the current view for the car it watches and sets the view's projection
 * distance, window parameter and blur kind. UpdateChaseCamera picks a mode from the player's
 * choice, lets water, wrecks, drones, finished cars and stunt flights override it, then fills the
 * ViewRecord in one switch; PlaceChaseCamera handles the two chase modes. Smoothing state lives in
 * the car's CarCamera and carries over between frames, and so does the view itself: the chase
 * camera reads last frame's ProjDist and CamRot before overwriting them. The speed, nitro and fade
 * zooms come last, as divisors of the projection distance the mode has just set. The small
 * functions between the two supply the curves for zoom, frozen rise, trailer yaw and submersion.
 */
#include "race/car_cameras.h"

#include <cmath>
#include <cstring>

#include "cars/car_record.h"
#include "cars/player_controls.h"
#include "cars/trailers.h"
#include "frame/input.h"
#include "frame/math3d.h"
#include "frame/settings.h"
#include "race/stunt_camera.h"
#include "state/car_record.h"
#include "state/engine_frame.h"
#include "state/engine_link.h"
#include "state/race_info.h"
#include "state/race_rules.h"
#include "state/race_state.h"
#include "state/scenario_records.h"
#include "state/views.h"

namespace {

constexpr float kPi = 3.14159265f;

// Clamps; NaN goes to the lower bound, so no NaN leaves a clamp.
float Clamp(float v, float lo, float hi) {
  if (!(v >= lo)) return lo;
  return v > hi ? hi : v;
}

Vec3 Load(const float* p) {
  return {p[0], p[1], p[2]};
}
void Store(float* out, const Vec3& v) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = v.z;
}
// Matrices here are stored row by row with the right, up and forward axes in columns 0, 1 and 2,
// so an axis is gathered with a stride of three.
Vec3 Column(const float* m, int c) {
  return {m[c], m[3 + c], m[6 + c]};
}
void SetColumns(float* m, const Vec3& a, const Vec3& b, const Vec3& c) {
  m[0] = a.x, m[1] = b.x, m[2] = c.x;
  m[3] = a.y, m[4] = b.y, m[5] = c.y;
  m[6] = a.z, m[7] = b.z, m[8] = c.z;
}
// out = a x b (b acts first).
void Mul3(const float* a, const float* b, float* out) {
  // `out` must not be the same array as `a` or `b`, since the inputs are still read while it is
  // being written.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      out[i * 3 + j] = a[i * 3] * b[j] + a[i * 3 + 1] * b[3 + j] + a[i * 3 + 2] * b[6 + j];
}
Vec3 Transform(const float* m, const Vec3& p) {
  return {m[0] * p.x + m[1] * p.y + m[2] * p.z, m[3] * p.x + m[4] * p.y + m[5] * p.z,
          m[6] * p.x + m[7] * p.y + m[8] * p.z};
}
// Unit vector, or `fallback` for a vector without length.
Vec3 Unit(const Vec3& v, const Vec3& fallback) {
  const float l = Length(v);
  if (!(l > 1e-6f)) return fallback;
  return v * (1.0f / l);
}

// Rot x MatrixFromEuler3(a, b, c).
void TiltedRotation(const AutoStruct& car, float a, float b, float c, float* out) {
  float tilt[9];
  MatrixFromEuler3(tilt, a, b, c);
  Mul3(car.Rot, tilt, out);
}

// Scales the acceleration sway of the mounted and cockpit cameras; a TiltScale of zero, below zero
// or NaN gives 1 instead of a division by it.
float TiltFactor(const AutoStruct& car) {
  const float s = car.Camera.TiltScale;
  return s > 1e-6f ? 1.0f / s : 1.0f;
}

// The wheel stands on ground that forces the far chase camera.
bool WheelOnCameraGround(const AutoStruct& car) {
  for (int w = 0; w < 4; ++w) {
    const int32_t m = car.State.Ground[w].material;
    // The material index is checked against both the loaded count and the table size, so a wheel
    // without a valid material is passed over.
    if (m < 0 || m >= SurfaceMaterialCount || m >= kMaxSurfaceMaterials) continue;
    if (SurfaceMaterials[m].flagBits & 8) return true;
  }
  return false;
}

// In body units, a tenth of the camera's; the caller multiplies by 10. No trailer, or a type
// outside the table, counts as length 0.
float TrailerLength(const AutoStruct& car) {
  const Haenger* t = CarTrailer(car);
  if (!t || t->Type < 0 || t->Type >= kTrailerSlots) return 0.0f;
  return TrailerTypeArray[t->Type].Length;
}

// The car's orbit distance for the demo camera: a little outside its body.
float DemoDistance(const AutoStruct& car) {
  const float r = car.Handling.ModelRadius;
  // The two branches meet at radius 10, where both give 30; a radius of 12 gives 36.
  return r > 10.0f ? r * 3.0f : 30.0f;
}

// The ground normal under the car from its wheel mounts and travels.
Vec3 GroundNormal(const AutoStruct& car, const Vec3& P) {
  const CarHandling& h = car.Handling;
  const float* t = car.State.WheelTravel;
  const float lift = car.State.LiftAmount * 1.5f;
  const float x1 = h.WheelMountV[0], y1 = h.WheelMountV[1], z1 = h.WheelMountV[2];
  const float x2 = h.WheelMountH[0], y2 = h.WheelMountH[1], z2 = h.WheelMountH[2];
  const Vec3 A = P + Transform(car.Rot, {-x1, y1 + t[0] - lift, z1});
  const Vec3 Dp = P + Transform(car.Rot, {x1, y1 + t[1] - lift, z1});
  const Vec3 B = P + Transform(car.Rot, {-x2, y2 + t[2] - lift, z2});
  const Vec3 C = P + Transform(car.Rot, {x2, y2 + t[3] - lift, z2});
  const Vec3 M1 = (B + C) * 0.5f;
  const Vec3 M2 = (A + Dp) * 0.5f;
  // Sums the normals of two triangles, the front wheels with the rear midpoint and the rear wheels
  // with the front midpoint, so all four contacts count even when they do not lie in one plane.
  Vec3 n = Cross(A - M1, Dp - M1) + Cross(C - M2, B - M2);
  n = Unit(n, Column(car.Rot, 1));
  // Keeps the normal pointing upward even for a car on its roof. The added 0.2 stops it from lying
  // flat: a sideways normal (1, 0, 0) becomes (1, 0.2, 0) before it is scaled to unit length.
  n.y = std::fabs(n.y) + 0.2f;
  return Unit(n, {0, 1, 0});
}

// The car's reset, not one the player asked for: no grace time off the
// road, the reset countdown of 5 s.
void RequestCarReset(AutoStruct& car) {
  car.Race.OffRoadTimer = 0.0f;
  car.Controls.ResetTimer = 5.0f;
  car.Controls.ResetRequested = 0;
}

// Chase cameras (modes 1 and 2).
void PlaceChaseCamera(ViewRecord& t, AutoStruct& car, int32_t mode, bool sameMode, float submerged) {
  CarCamera& cam = car.Camera;
  const float dt = FrameTime;
  const bool paused = EngineLink.Paused != 0;
  const bool lookBack = car.Controls.LookBack != 0;
  const Vec3 P = Load(car.Pos);
  const Vec3 f = Column(car.Rot, 2);
  const Vec3 u = Column(car.Rot, 1);

  // 1. Calm and upright factors.
  const float* w = car.AngVel;
  float spin = 0.25f * w[1];
  if (w[0] > spin) spin = w[0];
  if (w[2] > spin) spin = w[2];
  const float k = Clamp(1.0f - 0.159f * spin, 0.0f, 1.0f);
  // c is the share of smoothing allowed this frame. At 0, as for a car on its side or roof, the up
  // axis and the yaw below keep their old values, so the camera does not tumble with the car.
  const float c = (u.y > 0.0f ? u.y : 0.0f) * k;

  // 2. Height and distance; the far chase blends its framing in.
  float h = car.Handling.ChaseHeight;
  float d = car.Handling.ChaseDistance;
  float x = 0.0f;
  if (mode == kCameraFarChase) {
    const float b = 1.0f - cam.FarChaseBlend;
    // Smoothstep of the blend: FarChaseBlend 0 gives x = 1 and the full far framing, 1 gives x = 0
    // and the plain chase framing, and 0.5 gives x = 0.5, so height grows by 17.5% and distance by
    // 12.5%.
    x = (3.0f - 2.0f * b) * b * b;
    h *= 1.0f + 0.35f * x;
    d *= 1.0f + 0.25f * x;
  }

  // 3. and 4. The framing's projection distance and the camera distance.
  float z = t.ProjDist;
  if (!sameMode) {
    cam.SpeedZoom = 0.0f;
    z = ChaseStartProjection(car.State.Speed, cam.NitroZoom);
  }
  // A projection distance of 0.9 gives D = d. A smaller one, meaning a wider view, brings the
  // camera closer and so partly keeps the car's size on screen.
  float D = (z + 0.9f) * d * 1.1111112f * 0.5f;

  // 5. and 6. The smoothed up axis.
  const Vec3 N = GroundNormal(car, P);
  Vec3 U = N;
  if (sameMode) {
    const Vec3 prev = Load(cam.ChaseUp);
    // With dt = 0.02 and c = 1 the axis moves 4% of the way to the ground normal; while paused it
    // does not move.
    const float rate = paused ? 0.0f : dt * c * 2.0f;
    U = Unit(prev + (N - prev) * rate, N);
  }
  Store(cam.ChaseUp, U);

  // 7. The frame about U.
  const Vec3 S = Unit(Cross(U, f), Column(car.Rot, 0));
  const Vec3 F = Cross(S, U);

  // 8. The target yaw (a towed trailer pulls the camera round).
  float g = 0.0f;
  if (const Haenger* trailer = CarTrailer(car)) {
    const Vec3 T = Row(trailer->Body.rotation, 2);
    const Vec3 bodyForward = Row(car.Body.rotation, 2);
    const float s[3] = {S.x, S.y, S.z};
    const float bf[3] = {bodyForward.x, bodyForward.y, bodyForward.z};
    const float ta[3] = {T.x, T.y, T.z};
    g = TrailerTargetYaw(s, bf, ta, D, car.Identity.HitchPoint[2]);
  }

  // 9. The yaw, smoothed toward the target.
  float yaw = 0.0f;
  if (sameMode && !paused && cam.ChaseState < 2) {
    // Last frame's camera direction is recovered from the stored world point, flattened into the
    // plane across U, and turned into a signed angle: 0 is straight behind, positive is toward S.
    Vec3 wv = Load(cam.ChaseAnchor) - Load(car.State.PrevPos);
    wv = wv - U * Dot(wv, U);
    wv = Unit(wv, F * -1.0f);
    const float wf = Dot(wv, F);
    float y0 = 0.0f;
    if (wf > -1.0f) {
      y0 = std::acos(Clamp(-wf, -1.0f, 1.0f));
      if (Dot(wv, S) < 0.0f) y0 = -y0;
    }
    const float e = y0 - g;
    // The gap to the target shrinks to a tenth per second at c = 1 and stays as it is at c = 0.
    // Gaps under 0.0005 rad snap to the target, which ends the endless approach.
    yaw = std::fabs(e) >= 0.0005f ? g + e * (std::pow(0.1f, dt) * c + 1.0f - c) : g;
  }
  Vec3 H = F * -std::cos(yaw) + S * std::sin(yaw);
  // While paused or frozen the direction comes straight from the anchor, so neither smoothing nor
  // the trailer can turn the camera.
  if (paused || cam.ChaseState >= 2) H = Unit(Load(cam.ChaseAnchor) - P, F * -1.0f);

  // 10. The distance grows with the forward speed.
  if (cam.ChaseState < 2) {
    float v = Dot(Load(car.Vel), f);
    // Reversing pulls the camera in at half strength: speed 40 adds 3 to the distance, speed -20
    // takes off 0.75. Looking back flips the sign.
    if (v < 0.0f) v *= 0.5f;
    if (lookBack) v = -v;
    D += 0.075f * v;
  }

  // 11. Follow, freeze, or the frozen observer.
  Vec3 X;
  // ChaseState 0 follows the car, 1 lasts one frame and turns the anchor into the real camera
  // position, and 2 stays at that point and only rises, turning to face the car.
  if (cam.ChaseState == 0) {
    // While following, the anchor serves only as a direction, so it sits at a fixed 25 units
    // whatever the zoom does to D.
    Store(cam.ChaseAnchor, P + H * 25.0f);
    X = P + H * D;
  } else if (cam.ChaseState == 1) {
    X = P + H * D;
    Store(cam.ChaseAnchor, X);
    cam.ChaseState = 2;
  } else {
    if (!paused) cam.ChaseAnchor[1] += dt * FrozenCameraRise(cam.ChaseAnchor[1] - P.y);
    X = Load(cam.ChaseAnchor);
    H = Unit(X - P, F * -1.0f);
  }

  // 12. Water: a car deep in water, or a camera that would dip in, freezes
  // the camera and asks for the car's reset.
  if (cam.ChaseState == 0 && !(car.Flags & CF_Finished) && !car.Wrecked) {
    // CamRot still holds last frame's matrix here; this frame's is built in step 13.
    const float upY = t.CamRot[4];
    const float testY = lookBack ? 2.0f * P.y - X.y + h * upY : X.y + h * upY;
    if (submerged > 0.75f || testY < car.WaterLevel + 3.0f) {
      RequestCarReset(car);
      cam.ChaseState = 1;
    }
  }

  // 13. Orientation and position.
  const float pitch =
      mode == kCameraFarChase ? (1.0f - x) * Projection.CamDown + x * 0.22f : Projection.CamDown;
  float look[9], tilt[9];
  const float back[3] = {-H.x, -H.y, -H.z};
  MatrixLookDir3(look, back);
  MatrixFromEuler3(tilt, pitch, 0.0f, 0.0f);
  Mul3(look, tilt, t.CamRot);
  const Vec3 camUp = Column(t.CamRot, 1);
  // The height is added along the camera's tilted up axis, not the world's, so the matrix has to
  // be finished first.
  Vec3 pos = X + camUp * h;
  if (lookBack && cam.ChaseState == 0) {
    // Looking back mirrors the camera through the car in x and z, keeps its height, and replaces
    // the tilted matrix with one facing the other way.
    pos.x = 2.0f * P.x - X.x;
    pos.z = 2.0f * P.z - X.z;
    const float along[3] = {H.x, -H.y, H.z};
    MatrixLookDir3(t.CamRot, along);
  }
  // Applied last, so the final position stays at least 3 units above the water level in follow,
  // frozen and look-back views alike.
  if (pos.y < car.WaterLevel + 3.0f) pos.y = car.WaterLevel + 3.0f;
  Store(t.CamPos, pos);
  t.ProjDist = Projection.StartProj;
  t.WindowParam = 2.0f;
  t.BlurKind = 1;
}

}  // namespace

float SpeedZoomTarget(float speed, float nitroZoom, int32_t mode) {
  const ProjectionSettings& s = Projection;
  const bool mounted = mode == kCameraMounted;
  const float p0 = mounted ? s.StartProjH : s.StartProj;
  const float s0 = mounted ? s.StartSpeedH : s.StartSpeed;
  const float p1 = mounted ? s.EndProjH : s.EndProj;
  const float s1 = mounted ? s.EndSpeedH : s.EndSpeed;
  // The settings file may give equal speeds (the widening is then a step at
  // the start speed) or an end projection of 0 (no widening).
  if (!(p1 > 0.0f) || !(p0 > 0.0f)) return 1.0f;
  const float span = s1 - s0;
  auto share = [&](float v) {
    if (!(std::fabs(span) > 1e-6f)) return v >= s0 ? 1.0f : 0.0f;
    const float q = Clamp((v - s0) / span, 0.0f, 1.0f);
    return q * q;
  };
  const float a = NoVarProj ? 0.0f : share(speed);
  // Full nitro counts as about 27.8 extra units of speed, so it widens the view before the car has
  // reached that speed.
  const float b = share(nitroZoom * 27.777779f + speed);
  const float w = a > b ? a : b;
  // Fades the effect in between speeds 2 and 12, so a standing or crawling car is not widened; at
  // speed 7 a quarter of it applies.
  const float q = Clamp((speed - 2.0f) * 0.1f, 0.0f, 1.0f);
  return q * q * (p0 / p1 - 1.0f) * w + 1.0f;
}

// Gives the chase camera a projection distance to start from when no earlier frame can supply one.
// The speed share is full at 89, where StartProj is divided by 1.4; at 44.5 without nitro the
// divisor is 1.1.
float ChaseStartProjection(float speed, float nitroZoom) {
  const float v = NoVarProj ? 0.0f : (speed * 0.011235955f < 1.0f ? speed * 0.011235955f : 1.0f);
  const float s = Clamp((speed - 2.0f) * 0.1f, 0.0f, 1.0f);
  const float m = v * v > nitroZoom * nitroZoom ? v * v : nitroZoom * nitroZoom;
  return Projection.StartProj / (1.0f + s * s * 0.4f * m);
}

// Rise speed by height above the car. The slowing branch joins the constant one at 150, where it
// gives 10; at 160 it gives about 0.91, and above 200 the climb stops.
float FrozenCameraRise(float height) {
  if (height < 0.0f) return 10.0f;
  if (height > 200.0f) return 0.0f;
  if (height > 150.0f) return 10.0f / (height - 149.0f);
  return 10.0f;
}

// The result has the opposite sign to the trailer axis's lean toward `side`, which puts the camera
// on the side where the trailer's tail hangs. For q = 0.5, distance 10 and hitchZ -0.3, the bend
// 0.524 and hitch angle 0.151 give a yaw of -0.674.
float TrailerTargetYaw(const float* side, const float* bodyForward, const float* trailerAxis, float distance,
                       float hitchZ) {
  const Vec3 S = Load(side), T = Load(trailerAxis), B = Load(bodyForward);
  const float q = Clamp(Dot(S, T), -1.0f, 1.0f);
  const float a = std::asin(q);
  float bend = std::fabs(a);
  // asin alone cannot tell a slight bend from a trailer folded past a right angle; the dot product
  // with the car's forward axis decides.
  if (Dot(B, T) < 0.0f) bend = kPi - std::fabs(a);
  // The hitch term leaves asin's range for a close camera or a long hitch.
  const float arg = distance > 1e-4f ? Clamp(q / distance * (-10.0f * hitchZ), -1.0f, 1.0f) : 0.0f;
  const float sign = a > 0.0f ? 1.0f : (a < 0.0f ? -1.0f : 0.0f);
  return -(std::asin(arg) + bend) * sign;
}

// Body bounds are in tenths of world units, hence the scaled water level. Level 10 with bounds
// from 0.8 to 2.8 gives 0.25. The result is not clamped: it is negative for a car well above the
// water and can exceed 1.
float SubmergedFraction(const AutoStruct& car) {
  const RigidBody& b = car.Body;
  const float height = b.boundsMax.y - b.boundsMin.y;
  if (!(height > 1e-6f)) return 0.0f;
  return (car.WaterLevel * 0.1f + 0.3f - b.boundsMin.y) / height;
}

void UpdateChaseCamera() {
  ViewRecord* view = CurrentView;
  if (!view || view->WatchedCar < 0 || view->WatchedCar >= CarCount || view->WatchedCar >= kCarSlots) return;
  ViewRecord& t = *view;
  AutoStruct& car = CarArray[t.WatchedCar];
  CarCamera& cam = car.Camera;
  const CarHandling& hd = car.Handling;
  const float dt = FrameTime;
  const Vec3 P = Load(car.Pos);
  const Vec3 r = Column(car.Rot, 0), u = Column(car.Rot, 1), f = Column(car.Rot, 2);
  const float hoodForward = hd.WheelMountV[2];
  const float mirrorForward = hd.WheelMountH[2];
  const bool lookBack = car.Controls.LookBack != 0;

  // The rear-view mirror.
  if (t.Mirror) {
    if (!lookBack) {
      // Flipping a single axis makes this a reflection, not a rotation, so the picture is
      // left-right reversed as in a real mirror.
      SetColumns(t.CamRot, r, u, f * -1.0f);
      Store(t.CamPos, P + u * hd.EyeHeight + f * mirrorForward);
    } else {
      SetColumns(t.CamRot, r * -1.0f, u, f);
      Store(t.CamPos, P + u * hd.EyeHeight + f * hoodForward);
    }
    // Leaving here keeps the timers, blends and previous mode untouched, so a mirror view does not
    // advance them a second time in a frame.
    return;
  }

  t.BlurKind = 0;
  const int32_t player = CarInputRecord(&car);
  int32_t mode = player < 0 ? kCameraChase : CameraViewMode[player];
  // A reference, because the mode used is written back through it: into the player's slot, or into
  // the car's own camera when no player drives it.
  int32_t& prevMode = player < 0 ? cam.PrevMode : PrevCameraMode[player];

  // The demo camera orbits the car.
  if (DemoCamera && mode != kCameraRear) {
    const float D = 1.15f * DemoDistance(car);
    const Vec3 right = Column(t.CamRot, 0);
    Vec3 o = Load(cam.DemoOffset);
    // Steps along the camera's own right axis and then restores the radius, which bends the path
    // into a circle of about 0.4 rad per second.
    o.x += right.x * dt * D * 0.4f;
    o.z += right.z * dt * D * 0.4f;
    o = Unit(o, {0, 0, 1}) * D;
    Store(cam.DemoOffset, o);
    const Vec3 eye = P + o + u * (0.33f * D);
    Store(t.CamPos, eye);
    const Vec3 to = P + u * 2.0f - eye;
    const float dir[3] = {to.x, to.y, to.z};
    MatrixLookDir3(t.CamRot, dir);
    t.ProjDist = 1.1f;
    t.WindowParam = 2.0f;
    // Makes the next chase frame see a mode change and start afresh instead of smoothing from the
    // orbit.
    prevMode = -1;
    return;
  }

  if (mode == kCameraCockpit && lookBack) mode = kCameraHood;

  // Water forces the far chase for a second.
  cam.SubmergedTimer -= dt;
  if (!(cam.SubmergedTimer > 0.0f)) cam.SubmergedTimer = 0.0f;
  const float submerged = SubmergedFraction(car);
  if (WheelOnCameraGround(car) || submerged > 0.25f) cam.SubmergedTimer = 1.0f;
  if (mode != kCameraChase && mode != kCameraFarChase &&
      (cam.SubmergedTimer > 0.0f || cam.ChaseState != 0 || car.Wear.WreckTimer > 0.0f ||
       HandoverTimer > 0.0f)) {
    // Puts the anchor just behind the car, so the chase yaw starts from straight behind and not
    // from an anchor left by an earlier chase.
    if (cam.ChaseState == 1) Store(cam.ChaseAnchor, Load(car.State.PrevPos) - f);
    mode = kCameraFarChase;
  }

  // The far chase's near framing.
  if (car.Script.NoChase2Camera) {
    // The near framing outlasts the script flag by 1.5 s, so brief gaps in the flag do not make
    // the camera pump in and out.
    cam.FarChaseHold = 1.5f;
  } else {
    cam.FarChaseHold -= dt;
    if (!(cam.FarChaseHold > 0.0f)) cam.FarChaseHold = 0.0f;
  }
  if (mode == kCameraFarChase) {
    const float step = cam.FarChaseHold > 0.0f ? 2.0f * dt : -2.0f * dt;
    cam.FarChaseBlend = Clamp(cam.FarChaseBlend + step, 0.0f, 1.0f);
  } else {
    // Outside the far chase the blend jumps to its end value, so entering that mode starts with
    // the right framing already in place.
    cam.FarChaseBlend = car.Script.NoChase2Camera ? 1.0f : 0.0f;
  }

  if (car.Models.IsDrone && mode != kCameraHood) {
    mode = kCameraMounted;
  } else if (mode != kCameraChase && mode != kCameraFarChase && mode != kCameraRear &&
             (car.Flags & CF_Finished)) {
    mode = kCameraChase;
  }

  // A stunt-camera flight that reached its end ends (the script may start
  // the next one at once).
  if (StuntCamActive && StuntCamTrack.Count > 0) {
    if (ReplayRecordClock - StuntCamStart >= StuntCamTrack.EndTime) {
      // The next flight that the event starts begins at this one's end.
      const float saved = ReplayRecordClock;
      ReplayRecordClock = StuntCamStart + StuntCamTrack.EndTime;
      EndStuntCameraFlight(true);
      ReplayRecordClock = saved;
    }
    // Asked again because ending the flight above may have cleared the flag or begun another
    // flight.
    if (StuntCamActive) mode = kCameraStunt;
  }

  // Comes after the other overrides, so it also replaces a chase camera that water or a finished
  // race has forced.
  if (car.Script.NoChaseForTrucks && (mode == kCameraChase || mode == kCameraFarChase) && car.Params->IsTruck)
    mode = kCameraMounted;

  switch (mode) {
    case kCameraHood:
    case kCameraMounted: {
      const bool hood = mode == kCameraHood;
      const float height = hood ? hd.EyeHeight : hd.MountHeight;
      const float forward = hood ? hoodForward : hd.MountForward;
      if (lookBack) {
        // Flipping two axes is a half turn about the car's up axis, so unlike the mirror this view
        // is not reversed.
        SetColumns(t.CamRot, r * -1.0f, u, f * -1.0f);
        Store(t.CamPos, P + u * height - f * (forward - 10.0f * TrailerLength(car)));
      } else {
        Store(t.CamPos, P + u * height + f * forward);
        if (hood) {
          std::memcpy(t.CamRot, car.Rot, sizeof t.CamRot);
        } else {
          const float m = TiltFactor(car);
          TiltedRotation(car, Clamp(car.State.LocalAccel[0] * m * 0.08f, -0.03f, 0.03f),
                         Clamp(car.AngVel[1] * 0.015f, -0.05f, 0.05f),
                         Clamp(car.State.LocalAccel[2] * m * 0.06f, -0.03f, 0.03f), t.CamRot);
        }
      }
      t.ProjDist = hood ? Projection.StartProj : Projection.StartProjH;
      t.WindowParam = 2.0f;
      t.BlurKind = hood ? 4 : 3;
      break;
    }
    case kCameraCockpit: {
      Store(t.CamPos, P + Transform(car.Rot, Load(hd.CockpitEye)));
      float b0 = 0.0f, a0 = 0.15f;
      if (player >= 0) {
        const PlayerInputRecord& in = PlayerInput[player];
        b0 = in.value3 * 1.1f;
        // Two views stacked one above the other turn the head less.
        if (ViewCount == 2 && Views[1].Viewport.X == Views[2].Viewport.X) b0 *= 0.66f;
        a0 = in.shuttle * 0.5f;
        // Looking one way in pitch works only together with a head turn: shuttle 0.4 with value3
        // 0.5 gives 0.1, while shuttle -0.4 gives -0.2 whatever the turn. The resting pitch of
        // 0.15 is then added.
        if (a0 > 0.0f) a0 = std::fabs(in.value3) * in.shuttle * 0.5f;
        a0 += 0.15f;
      }
      CockpitPitch = a0;
      const float m = TiltFactor(car);
      TiltedRotation(car, a0 + Clamp(car.State.LocalAccel[0] * m * 0.08f, -0.03f, 0.03f),
                     b0 + Clamp(car.AngVel[1] * 0.03f, -0.1f, 0.1f),
                     Clamp(car.State.LocalAccel[2] * m * 0.06f, -0.03f, 0.03f), t.CamRot);
      t.ProjDist = 0.7f;
      t.WindowParam = 1.25f;
      t.BlurKind = 2;
      break;
    }
    case kCameraRear:
      Store(t.CamPos, P + u * hd.MountHeight + f * hd.MountForward);
      SetColumns(t.CamRot, r * -1.0f, u, f * -1.0f);
      t.ProjDist = Projection.StartProj;
      t.WindowParam = 2.0f;
      break;
    case kCameraStunt: {
      const float time = ReplayRecordClock - StuntCamStart;
      StuntCameraKey key;
      EvaluateStuntCameraTrack(&key, &StuntCamTrack, time);
      float q[4];
      ApplyStuntCameraKeyRelative(key, t.CamPos, q);
      QuatToColumnRotation3(t.CamRot, Quat{q[0], q[1], q[2], q[3]});
      t.ProjDist = key.Zoom * 2.0f;
      // The floor keeps game time creeping forward even when a key asks for zero or negative
      // speed.
      FrameTimeScale = key.TimeFactor > 0.001f ? key.TimeFactor : 0.001f;
      t.WindowParam = 2.0f;
      if (StuntCamNoSuccessor) {
        const float left = StuntCamTrack.EndTime - time;
        // The countdown is only ever lowered: a negative one takes the time left, and one of 2 s
        // stays when 3 s are left.
        if (!(StuntCamCountdown >= 0.0f && StuntCamCountdown < left)) StuntCamCountdown = left;
      }
      // Starts the fade in the flight's last second, and only if none is running, so later frames
      // do not restart it.
      if (!(cam.StuntCamFadeTimer > 0.0f) && StuntCamCountdown >= 0.0f && StuntCamCountdown < 1.0f)
        cam.StuntCamFadeTimer = StuntCamCountdown + 1.0f;
      break;
    }
    default:
      // An unknown mode falls back to the plain chase, and the corrected value is what gets stored
      // as the previous mode.
      mode = mode == kCameraFarChase ? kCameraFarChase : kCameraChase;
      PlaceChaseCamera(t, car, mode, mode == prevMode, submerged);
      break;
  }

  // Nitro widens the view while it burns.
  if (car.Controls.NitroActive && cam.ChaseState == 0) {
    // Builds up in about 1.5 s and dies away in 1 s.
    cam.NitroZoom += 0.66f * dt;
    if (cam.NitroZoom > 1.0f) cam.NitroZoom = 1.0f;
  } else {
    cam.NitroZoom -= dt;
    if (!(cam.NitroZoom > 0.0f)) cam.NitroZoom = 0.0f;
  }
  prevMode = mode;

  // The speed widening.
  if (mode == kCameraCockpit || mode == kCameraStunt) {
    // Zero marks that there is no value yet, so the next mode that uses the zoom takes its target
    // at once instead of easing in from a stale one.
    cam.SpeedZoom = 0.0f;
  } else {
    const float target = SpeedZoomTarget(car.State.Speed, cam.NitroZoom, mode);
    // The gap falls to a tenth per second: from 1.5 toward 1.2 with dt = 0.1 gives about 1.44.
    cam.SpeedZoom = cam.SpeedZoom == 0.0f ? target : target + (cam.SpeedZoom - target) * std::pow(0.1f, dt);
    if (cam.SpeedZoom > 1e-6f) t.ProjDist /= cam.SpeedZoom;
  }

  // The fade zooms in and out.
  if (cam.ScreenFadeTimer > 0.0f && mode != kCameraStunt) {
    const float v = cam.ScreenFadeTimer;
    // The timer runs down from 2, so q climbs to 1 at the middle and falls back to 0. The divisor
    // peaks at 4 there and is about 1.56 at 0.5 or 1.5.
    const float q = v <= 1.0f ? v : 2.0f - v;
    t.ProjDist /= (q * q + 1.0f) * (q * q + 1.0f);
  }
}
