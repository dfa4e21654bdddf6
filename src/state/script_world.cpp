/*
 * Holds the scripts' show counts and career markers and clears them together.
 */
#include "state/script_world.h"

int32_t GroupShowCounts[kShowCountSlots] = {};
int32_t MarkerShowCounts[kShowCountSlots] = {};
CareerMarker CareerMarkers[kCareerMarkerSlots] = {};
int32_t CareerMarkerCount = 0;
int32_t SelectedCareerMarker = -1;

void ResetScriptWorld() {
  for (int32_t& c : GroupShowCounts) c = 0;
  for (int32_t& c : MarkerShowCounts) c = 0;
  // The values follow the member order: Route -1 is no route, Size 0 hides the marker. Unused
  // slots are cleared too.
  for (CareerMarker& m : CareerMarkers) m = CareerMarker{0, 0, -1, 0, 0.0f};
  CareerMarkerCount = 0;
  SelectedCareerMarker = -1;
}
