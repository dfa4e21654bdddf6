#pragma once

#include <cstdint>

#include "state/rigid_body.h"
#include "state/trigger_records.h"
#include "traffic/rail_paths.h"

// Helicopters: kinematic bodies that fly one way along a rail path from
// their start to the path's end, where they brake to a stop and hover. They
// pitch with their eased acceleration and bank with the path's curvature.
// They start hidden (the body's enabled flag): a mission script shows them;
// a hidden helicopter is neither stepped, drawn, heard nor an obstacle. The
// scenario's list "default.hli" names them in blocks:
//   #Track <rail path file>
//   #Object <model folder below "Trains">
//   [#Start <path parameter>]
//   [#Speed <km/h>]

struct AniXBody final : RigidBody, BodyObstacle<AniXBody> {
  // Obstacle: 5, moving with its own body; Box.
  const RigidBody& ObstacleBody() const { return *this; }
  int GetObstacleType() const override { return kObstacleHelicopter; }
  void GetLocalBounds(float* bounds) const override {
    for (int i = 0; i < 6; ++i) bounds[i] = Box[i];
  }

  char Name[64] = {};
  int32_t Model = -1;
  float BottomY = 0;
  float Box[6] = {};         // the model's box: min x, y, z, max x, y, z
  CollBase* Hull = nullptr;  // recorded with the model, freed with it
  int32_t Reserved = 0;
  RailPath* Path = nullptr;
  // The largest parameter the helicopter flies to: the path's edge count
  // less 0.001, on a loop too (a helicopter never wraps). Kept here: the path
  // itself is shared with trains and other helicopters.
  float ParamRange = 0;
  float Speed = 0;        // m/s
  float TargetSpeed = 0;  // m/s, set by scripts too
  float Accel = 5.0f;     // m/s^2; the braking deceleration while braking
  float SmoothedAccel = 0;
  float Bank = 0;
  float Param = 0;
  float ViewDist = 8000;
  int32_t InShadow = 0;
  float ShadeLevel = 0;
  int32_t VisibilityCommand = 0;  // +1 show, -1 hide, 0 none pending
  int32_t Sound = -1;
  int32_t Voice = -1;
  bool Braking = false;
  float StartTargetSpeed = 0, StartAccel = 0, StartParam = 0;
  TriggerEntry TriggerStates[kVehicleTriggerEntries] = {};
  int32_t TriggerStateCount = 0;
};

constexpr int kHeliSlots = 64;
extern AniXBody HeliArray[kHeliSlots];
extern int32_t HeliCount;

// Builds the helicopters of "Scenarios\<name>\V<n>" from the rewound list,
// hidden, and places them (UpdateHelis(0)).
void LoadHelis(const char* scenarioFolder);
int32_t CreateHeli(const char* pathName, const char* modelName);
bool LoadHeliModel(AniXBody* heli, const char* name);
void UpdateHelis(float dt);
void ComputeHeliTransform(AniXBody* heli);
void QueueHeliModel(AniXBody* heli);
void RestartHelis();
void FreeHelis();

// The distance of parameter u along the helicopter's path.
float HeliPathDistance(const AniXBody& heli, float u);
// The parameter at straight-line distance |d| from the point at u (ahead
// for d > 0), within [0, range] whatever u and d are (a NaN gives u, itself
// kept within).
float HeliParamAtDistance(const RailPath& path, float range, float u, float d);
// axis . (P' x P'') / |P'|^3 of the segment's curve at t.
float HermiteCurvature(const RailSegment& segment, float t, const Vec3& axis);
