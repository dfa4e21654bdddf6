#include "state/trigger_records.h"

#include "state/show_counts.h"

TriggerObstacle TriggerObstacles[kTriggerObstacleSlots];
TriggerMarker TriggerMarkers[kTriggerMarkerSlots] = {};

int32_t GroupShowCounts[kShowCountSlots] = {};
int32_t MarkerShowCounts[kShowCountSlots] = {};

void ResetShowCounts() {
  for (int i = 0; i < kShowCountSlots; ++i) GroupShowCounts[i] = MarkerShowCounts[i] = 1;
}

Vec3 TriggerObstacle::GetPosition() const {
  return Record ? Vec3{Record->Centre[0], Record->Centre[1], Record->Centre[2]} : Vec3{0, 0, 0};
}

void TriggerObstacle::GetLocalBounds(float* bounds) const {
  for (int i = 0; i < 6; ++i) bounds[i] = LocalBox[i];
}
