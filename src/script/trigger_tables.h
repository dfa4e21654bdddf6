#pragma once

#include <cstdint>

#include "frame/math3d.h"
#include "physics/rigid_body.h"
#include "state/trigger_records.h"

// Trigger tables: after a trigger file's chunk or a mission script has run,
// the script table that bears each trigger's name becomes the extension of
// the trigger's handle, and three of its fields give the trigger a role:
// `Group` puts the dynamic props inside the volume into an object group,
// `Obstacle = true` makes the volume an obstacle for the AI and the traffic,
// `Marker` makes the race frame draw a marker of that kind (0..5) at it.

// A trigger volume as an obstacle: the obstacle tracker lists it while its
// trigger is in use and active.
struct TriggerObstacle : IObstacleBase {
  TriggerRecord* Record = nullptr;  // null ends the list
  float LocalBox[6] = {};           // minus and plus the half-axis lengths
  Mat3 Orientation = {};            // the half-axes as rows, orthonormalised
  int32_t RaceLineIndex = -1;       // nearest race-line point, found by the tracker

  int GetObstacleType() const override { return kObstacleTrigger; }
  Vec3 GetPosition() const override;
  Vec3 GetVelocity() const override { return Vec3{0, 0, 0}; }
  const Mat3* GetOrientation() const override { return &Orientation; }
  float GetMass() const override { return 50000.0f; }
  void GetLocalBounds(float* bounds) const override;
};

constexpr int kTriggerObstacleSlots = 32;
extern TriggerObstacle TriggerObstacles[kTriggerObstacleSlots];

// Program start: every obstacle slot empty.
void InitTriggerObstacles();
// Empties the obstacle and the marker list.
void ClearTriggerObstaclesAndMarkers();
// The record array moved: obstacles and markers follow their records.
void RepointTriggerObstaclesAndMarkers(const TriggerRecord* oldRecords, TriggerRecord* newRecords,
                                       int32_t count);

// Binds every trigger's script table and rebuilds the obstacle and marker
// lists and the props' group tags from the tables' fields.
void BindTriggerTables();
