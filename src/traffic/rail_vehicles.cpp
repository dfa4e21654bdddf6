/*
 * Places the kinematic bodies of trains and helicopters on a path, gives them velocities and
 * shade, queues their models and loads their files. InitRailBody comes first; on each move
 * SetRailBodyPose sets the new pose, and SetRailBodyVelocities then compares it with the pose the
 * caller saved before. EaseRailShade reads the linear velocity, so it follows them. Body positions
 * times ten are world units, in which the shadow test, the lamps and the drawing work.
 */
#include "traffic/rail_vehicles.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "ai/road_curve.h"
#include "audio/mixer.h"
#include "frame/debug_log.h"
#include "physics/collision_file.h"
#include "physics/world.h"
#include "render/models/instance_queue.h"
#include "render/models/model_registry.h"
#include "render/models/mox_model.h"
#include "state/rigid_body.h"
#include "state/views.h"
#include "world/shadow_queries.h"

namespace {

constexpr float kPi = 3.14159265358979f;

// The rotation vector (axis x angle) of a unit quaternion.
Vec3 RotationVectorOf(const Quat& q) {
  Quat u = q;
  // q and -q are the same rotation; taking w >= 0 gives the shorter way, an angle from 0 to pi.
  if (u.w < 0) u = Quat{-u.x, -u.y, -u.z, -u.w};
  const float s = std::sqrt(u.x * u.x + u.y * u.y + u.z * u.z);
  if (s < 1e-8f) return Vec3{0, 0, 0};
  const float angle = 2.0f * std::atan2(s, u.w);
  return Vec3{u.x, u.y, u.z} * (angle / s);
}

float WrapPi(float a) {
  while (a > kPi) a -= 2.0f * kPi;
  while (a < -kPi) a += 2.0f * kPi;
  return a;
}

}  // namespace

// A u of 2.25 gives segment 2 and t 0.25; u equal to EdgeCount gives the closing entry with t 0.
const RailSegment& RailSegmentOf(const RailPath& path, float u, float* t) {
  const float clamped = u > 0 ? std::min(u, float(path.EdgeCount)) : 0.0f;
  const int32_t i = std::min(int32_t(clamped), int32_t(path.EdgeCount));
  *t = clamped - float(i);
  return path.Segments[i];
}

Vec3 RailPoint(const RailPath& path, float u) {
  float t;
  const RailSegment& s = RailSegmentOf(path, u, &t);
  return RoadCurvePoint(s.Start, t);
}

Vec3 RailTangent(const RailPath& path, float u) {
  float t;
  const RailSegment& s = RailSegmentOf(path, u, &t);
  return RoadCurveDerivative(s.Start, t);
}

float RailDistanceOf(const RailPath& path, float u) {
  float t;
  const RailSegment& s = RailSegmentOf(path, u, &t);
  return s.RunDist + t * s.Length;
}

void InitRailBody(RigidBody& b, CollBase* hull) {
  // Lets a body that is still in the world be initialised again: it leaves before Init rewrites
  // it.
  if (CurrentPhysicsWorld && b.worldSlot >= 0) CurrentPhysicsWorld->RemoveBody(&b);
  b.Init();
  b.ownerKind = kOwnerMovedObject;
  b.groupBits = 0x40;
  b.collisionMask = 0x7F;
  b.friction = 0.75f;
  b.motionType = kMotionKinematic;
  // Zero inverse mass, with the zero inverse inertia below, keeps contacts from moving the body.
  b.mass = b.invMass = 0.0f;
  b.bodyInertia = IdentityMat3();
  b.worldInertia = IdentityMat3();
  b.invWorldInertia = Mat3{{0, 0, 0, 0, 0, 0, 0, 0, 0}};
  b.localCom = Vec3{0, 0, 0};
  b.shapes = hull;
  if (CurrentPhysicsWorld) CurrentPhysicsWorld->AddBody(&b);
}

void SetRailBodyPose(RigidBody& b, const Vec3& position, const Vec3& dir, const Vec3& up) {
  const float d[3] = {dir.x, dir.y, dir.z}, u[3] = {up.x, up.y, up.z};
  MatrixFromDirUp3(d, b.rotation.m, u);
  QuatFromMatrix3(&b.orientation.x, b.rotation.m);
  b.position = position;
  b.UpdateMatrices();
}

void SetRailBodyVelocities(RigidBody& b, const Vec3& oldPosition, const Quat& oldOrientation, float dt) {
  if (!(dt > 0)) return;
  b.linearVelocity = (b.position - oldPosition) * (1.0f / dt);
  const Vec3 a = RotationVectorOf(oldOrientation), n = RotationVectorOf(b.orientation);
  // Wrapped, a component going from 3.1 to -3.1 counts as a turn of about 0.08, not -6.2.
  b.angularVelocity = Vec3{WrapPi(n.x - a.x), WrapPi(n.y - a.y), WrapPi(n.z - a.z)} * (1.0f / dt);
}

int32_t RailBodyInShadow(const RigidBody& b, const float* box) {
  // Elements 1 and 4 are the box's lowest and highest y, as LoadRailModel fills it.
  const float mid = (box[1] + box[4]) * 0.5f;
  const Vec3 p = b.position * 10.0f + Row(b.rotation, 1) * mid;
  return IsPointInShadow(p.x, p.y, p.z) ? 1 : 0;
}

float EaseRailShade(float shade, int32_t inShadow, const RigidBody& b, float dt) {
  // At rest the full change takes 0.6 s; from a speed of 4.4 on, the cap of 0.4 makes it 0.2 s.
  const float x = std::min(Length(b.linearVelocity) / 11.0f, 0.4f);
  const float rate = dt / (0.6f - x);
  return inShadow ? std::min(shade + rate, 1.0f) : std::max(shade - rate, 0.0f);
}

void QueueRailBodyModel(const RigidBody& b, int32_t model, float shade, float viewDist) {
  if (!ModelAt(model)) return;
  const Vec3 p = b.position * 10.0f;
  if (CurrentView) {
    const float* c = CurrentView->CamPos;
    const Vec3 d{p.x - c[0], p.y - c[1], p.z - c[2]};
    // Written with a negation so that a NaN distance is dropped too; without a camera the model is
    // queued at any distance.
    if (!(Length(d) <= viewDist)) return;
  }
  LampInfluence influence;
  TunnelLight light{};
  const TunnelLight* lamp = nullptr;
  if (GetNearestLampInfluence(&influence, p.x, p.y, p.z)) {
    std::memcpy(light.Position, influence.direction, sizeof light.Position);
    light.Colour = influence.colour;
    lamp = &light;
  }
  float rot[9];
  TransposeMatrix3(b.rotation.m, rot);
  QueueModelInstance(p.x, p.y, p.z, 1.0f, shade, 0.0f, model, rot, lamp, nullptr, -1, -1, false);
}

// The name goes twice into a path under Trains, so separators or ".." would lead out of that
// folder, and 63 characters keep the path within its 260-byte buffer.
bool AcceptRailModelName(const char* list, const char* name) {
  if (name[0] && std::strlen(name) < 64 && !std::strpbrk(name, "\\/:") && !std::strstr(name, ".."))
    return true;
  DebugLog("%s: the model name \"%.80s\" is refused\n", list, name);
  return false;
}

// 90 km/h gives 25 m/s. A NaN fails the comparison and so ends at rest as well.
float RailListSpeed(const char* list, float kmh) {
  // A negative speed is kept: the vehicle sets off toward the start of its
  // path, as a script's negative speed sends it.
  if (std::fabs(kmh) <= kMaxRailSpeedKmh) return kmh * 0.2777778f;
  DebugLog("%s: the speed %g km/h is out of range (-%g to %g); the vehicle is at rest\n", list, double(kmh),
           double(kMaxRailSpeedKmh), double(kMaxRailSpeedKmh));
  return 0.0f;
}

int32_t LoadRailModel(const char* name, float* box, CollBase** hull) {
  char path[260], textures[260];
  std::snprintf(textures, sizeof textures, "Trains\\%s\\Textures", name);
  std::snprintf(path, sizeof path, "Trains\\%s\\%s.mox", name, name);
  const int32_t slot = LoadModel(path, textures, false);
  MoxModel* model = ModelAt(slot);
  if (!model) return -1;
  for (int k = 0; k < 3; ++k) box[k] = model->BoxMin[k], box[k + 3] = model->BoxMax[k];
  std::snprintf(path, sizeof path, "Trains\\%s\\%s_colli.cpo", name, name);
  *hull = LoadCollisionCpo(path);
  if (!*hull) {
    DebugLog("Trains\\%s: no hull %s\n", name, path);
    // Model and hull are kept together or not at all, so the loaded model is released; the box has
    // been written by then.
    FreeModel(slot, false);
    return -1;
  }
  BindCollisionGroupsToModel(*hull, model);
  ModelHullTable[slot] = *hull;
  return slot;
}

int32_t LoadRailSound(const char* name) {
  char path[260];
  std::snprintf(path, sizeof path, "Trains\\%s\\%s.wav", name, name);
  return LoadSample(path, 1);
}
