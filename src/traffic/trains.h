#pragma once

#include <cstdint>

#include "state/rigid_body.h"
#include "state/trigger_records.h"
#include "traffic/rail_paths.h"

// Trains: chains of wagons that shuttle along a rail path (back and forth on
// an open path, round on a loop). Every wagon is a kinematic body placed
// from the path each step; only a train's first wagon has a speed, the
// others follow it at their coupling distances. The scenario's train list
// "default.trn" names them in blocks of four lines:
//   #Track <rail path file>
//   #Train <wagon> [<wagon> ...]
//   #Start <path parameter of the first wagon's rear anchor>
//   #Speed <km/h>
// A wagon's folder "Trains\<name>": "<name>.mox" (two kind-24 markers at
// the buffers, two kind-20 markers at the bogies; the forward axis is +z),
// "<name>_colli.cpo", the looped sound "<name>.wav", textures in "Textures".

constexpr int kTrainWagonTypeSlots = 64;
constexpr int kTrainWagonSlots = 64;

struct TrainWagonType {
  char Name[64];
  int32_t Model = -1;        // -1 none
  CollBase* Hull = nullptr;  // recorded with the model, freed with it
  int32_t Reserved = 0;
  float FrontEnd = 0, RearEnd = 0;        // along the forward axis: the buffers (kind 24)
  float FrontAnchor = 0, RearAnchor = 0;  // the bogies (kind 20)
  float Box[6] = {};                      // min x, y, z, max x, y, z
  int32_t Sound = -1;                     // the running sound, -1 none
};

struct TrainBody final : RigidBody, BodyObstacle<TrainBody> {
  // Obstacle 4; never registered with the obstacle tracker.
  const RigidBody& ObstacleBody() const { return *this; }
  int GetObstacleType() const override { return kObstacleTrainWagon; }
  void GetLocalBounds(float* bounds) const override;

  TrainWagonType* WagonType = nullptr;
  RailPath* Path = nullptr;
  TrainBody* PrevWagon = nullptr;
  TrainBody* NextWagon = nullptr;
  TrainBody* FirstWagon = nullptr;  // itself for the first
  float Speed = 0;                  // m/s, negative toward lower parameters; the first wagon's counts
  float TargetSpeed = 0;            // m/s
  float Accel = 9.81f;              // m/s^2
  float FrontParam = 0.01f, RearParam = 0.01f;
  float ViewDist = 8000;
  int32_t InShadow = 0;
  float ShadeLevel = 0;
  int32_t Voice = -1;
  float StartTargetSpeed = 0, StartAccel = 0, StartParam = 0;
  TriggerEntry TriggerStates[kVehicleTriggerEntries] = {};
  int32_t TriggerStateCount = 0;
};

extern TrainWagonType TrainWagonTypeArray[kTrainWagonTypeSlots];
extern int32_t TrainWagonTypeCount;
extern TrainBody TrainWagonArray[kTrainWagonSlots];
extern int32_t TrainWagonCount;

// Builds the trains of "Scenarios\<name>\V<n>" from the rewound train list
// and places them (UpdateTrains(0)). A block whose second, third or fourth
// line lacks its keyword ends the list, with a log line naming the file.
void LoadTrains(const char* scenarioFolder);
bool LoadTrainWagonType(TrainWagonType* type, const char* name);
int32_t CreateTrainWagon(TrainWagonType* type, const char* pathName);
// One simulation step: speeds, turning back at the ends of an open path,
// placement, velocities and (dt > 0) the trigger volumes at both ends.
void UpdateTrains(float dt);
void ComputeTrainWagonTransform(TrainBody* wagon);
void QueueTrainModel(TrainBody* wagon);
void RestartTrains();
void FreeTrains();
// The first wagon of train `train` (0 based, in list order), null for none.
TrainBody* TrainFirstWagon(int32_t train);
int32_t TrainCount();
