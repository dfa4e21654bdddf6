#include "state/trigger_records.h"

#include "state/show_counts.h"

TriggerMarker TriggerMarkers[kTriggerMarkerSlots] = {};

int32_t GroupShowCounts[kShowCountSlots] = {};
int32_t MarkerShowCounts[kShowCountSlots] = {};

void ResetShowCounts() {
  for (int i = 0; i < kShowCountSlots; ++i) GroupShowCounts[i] = MarkerShowCounts[i] = 1;
}
