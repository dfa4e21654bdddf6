#pragma once

#include <cstdint>

#include "state/race_info.h"

// The checkpoints of the running race: gates, flags and arrows that the
// race rules switch on and off and the scenario drawing shows. The race's
// course set-up fills them (the race line point of each gate stands in
// RaceInfo.Checkpoints); the object list draws them.
struct CheckpointRecord {
  int16_t Model;      // model slot of the gate, -1 none
  int16_t FlagModel;  // model slot of the flag, -1 none
  uint8_t Active;
  uint8_t TargetArrow;  // the arrow above the flag points at Target
  float Position[3];
  float Target[3];
  // Row-major; columns right, up, forward. Its element in row 1, column 1
  // also scales the height of the next-checkpoint arrow.
  float Rotation[9];
  float Fade;
};

extern CheckpointRecord Checkpoints[kCheckpointSlots];
extern int32_t CheckpointCount;

// No checkpoints (every record empty, models -1).
void ResetCheckpoints();
