#pragma once

#include <cstdint>

#include "state/rigid_body.h"

// Trigger volumes: named oriented boxes of the scenario that tell the mission
// script when race cars, traffic cars, trains and helicopters enter, stay in
// and leave them. The script world (script/) owns and fills the records; the
// obstacle tracker and the race frame read the volumes that scripts made
// obstacles and markers, and every moving object keeps its own list of the
// triggers it was inside at its last test.

// TriggerRecord::Flags.
enum : uint32_t {
  kTriggerInUse = 0x80000000u,   // a loaded volume (clear in free records)
  kTriggerActive = 0x40000000u,  // reports events and counts as obstacle and marker
  // The categories of objects that set a trigger off; a querying object
  // passes its one bit.
  kTriggerPlayerCar = 0x20000000u,
  kTriggerOtherCar = 0x10000000u,
  kTriggerTrafficCar = 0x08000000u,
  kTriggerTrainFront = 0x04000000u,  // the leading end of a train
  kTriggerHelicopter = 0x02000000u,
  kTriggerTrainRear = 0x01000000u,  // the trailing end of a train
};

constexpr int kTriggerNameSize = 76;  // 75 characters and the terminator

// One volume. Volumes of one name form one trigger: one script handle, one
// active switch and one set of callbacks, all kept by the first volume of
// the name (`First`).
struct TriggerRecord {
  float Centre[3];    // world units, y up
  float HalfAxes[9];  // three half-axis vectors: a point is inside when its
                      // projection on each lies within -1..1 of the axis
  uint32_t Flags;
  char Name[kTriggerNameSize];
  int32_t Callbacks[3];             // registry references of OnEnter, OnHold, OnLeave:
                                    // -2 not looked up yet, -1 none
  int32_t First;                    // first volume of the name; for a free record the next free one
  int32_t Parent, Left, Right;      // name tree links, -1 none
  int32_t LeftHeight, RightHeight;  // subtree heights, 0 for none
};

// The point lies inside the box of `centre` and three half-axes (9 floats):
// its projection on each axis within -1..1 of the axis.
bool PointInOrientedBox(const float* centre, const float* halfAxes, const float* point);

// The state a moving object keeps per trigger, in ascending trigger order.
enum : int32_t { kTriggerEntered = 0, kTriggerInside = 1, kTriggerLeft = 2 };
struct TriggerEntry {
  int32_t Trigger;  // first volume of the trigger's name
  int32_t State;    // kTriggerEntered, kTriggerInside or kTriggerLeft
};
constexpr int kCarTriggerEntries = 8;
constexpr int kVehicleTriggerEntries = 4;  // traffic cars, train ends, helicopters

// A trigger volume as an obstacle for the AI and the traffic (its script
// table says `Obstacle = true`): the obstacle tracker lists it while its
// trigger is in use and active. The list ends at the first slot without a
// record.
struct TriggerObstacle : IObstacleBase {
  TriggerRecord* Record = nullptr;
  float LocalBox[6] = {};      // minus and plus the half-axis lengths
  Mat3 Orientation = {};       // the half-axes as rows, orthonormalised
  int32_t RaceLineIndex = -1;  // nearest race-line point, found by the tracker

  int GetObstacleType() const override { return kObstacleTrigger; }
  Vec3 GetPosition() const override;
  Vec3 GetVelocity() const override { return Vec3{0, 0, 0}; }
  const Mat3* GetOrientation() const override { return &Orientation; }
  float GetMass() const override { return 50000.0f; }
  void GetLocalBounds(float* bounds) const override;
};
constexpr int kTriggerObstacleSlots = 32;
extern TriggerObstacle TriggerObstacles[kTriggerObstacleSlots];

// The markers the race frame draws at triggers whose script table asks for
// one; the list ends at the first slot without a record.
constexpr int kTriggerMarkerSlots = 32;
struct TriggerMarker {
  TriggerRecord* Record;  // null ends the list
  int32_t Kind;           // 0..5
  float Fade;             // 0 when filled; the drawer fades it in and out
};
extern TriggerMarker TriggerMarkers[kTriggerMarkerSlots];
