/*
 * Holds the checkpoint table; a reset gives each record no models and an identity rotation.
 */
#include "state/checkpoints.h"

CheckpointRecord Checkpoints[kCheckpointSlots];
int32_t CheckpointCount = 0;

void ResetCheckpoints() {
  for (CheckpointRecord& c : Checkpoints) {
    c = CheckpointRecord{};
    c.Model = c.FlagModel = -1;
    c.Rotation[0] = c.Rotation[4] = c.Rotation[8] = 1.0f;
  }
  CheckpointCount = 0;
}
