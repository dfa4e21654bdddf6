/*
 * Defines the obstacle, marker and show-count tables of the triggers, and tests points against
 * oriented boxes.
 */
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

bool PointInOrientedBox(const float* centre, const float* halfAxes, const float* point) {
  const float d[3] = {point[0] - centre[0], point[1] - centre[1], point[2] - centre[2]};
  for (int k = 0; k < 3; ++k) {
    const float* a = halfAxes + 3 * k;
    // Dividing by the squared axis length puts the face at 1: with a half-axis of 4, an offset of
    // 2 gives 8 / 16 = 0.5.
    const float t = (d[0] * a[0] + d[1] * a[1] + d[2] * a[2]) / (a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    // A zero-length axis gives 0 / 0, and the negated test counts that NaN as outside.
    if (!(t >= -1.0f && t <= 1.0f)) return false;
  }
  return true;
}
