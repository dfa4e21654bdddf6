/*
 * Keeps the career's marker table and empties it, leaving each slot without a route and none
 * selected.
 */
#include "state/career_markers.h"

CareerMarker CareerMarkers[kCareerMarkerSlots] = {};
int32_t CareerMarkerCount = 0;
int32_t SelectedCareerMarker = -1;

void ResetCareerMarkers() {
  for (CareerMarker& m : CareerMarkers) m = CareerMarker{0, 0, -1, 0, 0.0f};
  CareerMarkerCount = 0;
  SelectedCareerMarker = -1;
}
