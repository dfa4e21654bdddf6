#pragma once

#include <cstdint>

#include "frame/math3d.h"
#include "traffic/rail_paths.h"

class CollBase;
struct RigidBody;

// What train wagons and helicopters share: the point and tangent of a path
// parameter, their kinematic bodies placed from the path, the velocities
// from one pose to the next, the shading, and the files of a model folder
// "Trains\<name>".

// The segment of parameter u (its index clamped to the path's edges and the
// closing entry) and the fraction within it.
const RailSegment& RailSegmentOf(const RailPath& path, float u, float* t);
Vec3 RailPoint(const RailPath& path, float u);
Vec3 RailTangent(const RailPath& path, float u);
// The distance of u along the path.
float RailDistanceOf(const RailPath& path, float u);

// A kinematic body (moved by code, no mass) of owner kind 6 with the hull,
// in the physics world when there is one.
void InitRailBody(RigidBody& body, CollBase* hull);
// Position (body units) and the orientation MatrixFromDirUp3(dir, up).
void SetRailBodyPose(RigidBody& body, const Vec3& position, const Vec3& dir, const Vec3& up);
// Linear and angular velocity from the pose before the move (position and
// orientation) to the present one over dt (> 0).
void SetRailBodyVelocities(RigidBody& body, const Vec3& oldPosition, const Quat& oldOrientation, float dt);
// The shadow test at the body's centre (its box's vertical middle on its up
// axis): 1 in shadow.
int32_t RailBodyInShadow(const RigidBody& body, const float* box);
// The shade eased toward the last shadow test (1 in shadow) over
// 0.6 s, faster with speed.
float EaseRailShade(float shade, int32_t inShadow, const RigidBody& body, float dt);
// Queues the model at the body (world units), shaded, with the nearest
// lamp; nothing beyond viewDist from the current camera.
void QueueRailBodyModel(const RigidBody& body, int32_t model, float shade, float viewDist);

// A folder name from a path list: at most 63 characters, no separators and
// no "..". False with a log line naming the list otherwise.
bool AcceptRailModelName(const char* list, const char* name);
// The fastest "#Speed" (km/h) a train or helicopter list may give: well above
// anything that runs on rails or flies a path, low enough that the braking
// and banking terms (the speed squared) stay finite.
constexpr float kMaxRailSpeedKmh = 1000.0f;
// The speed of a list's "#Speed" line in m/s (negative: toward the start of
// the path): 0 (at rest) with a log line naming the list for a non-finite
// value or one beyond the bound either way.
float RailListSpeed(const char* list, float kmh);
// The model "Trains\<name>\<name>.mox" and its hull "<name>_colli.cpo",
// bound to the model and recorded with it; the model's box. -1 (nothing
// kept) without the model or the hull.
int32_t LoadRailModel(const char* name, float* box, CollBase** hull);
// The looped sound "Trains\<name>\<name>.wav", -1 without it.
int32_t LoadRailSound(const char* name);
