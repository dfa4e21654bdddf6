#pragma once

#include <cstdint>

// The career's map markers, which the career keeps for the scenario
// drawing: a place (mode 0), an exchange (1) or a collectable (2) at the
// first waypoint of its route. The career writes them; the object list
// reads them.
struct CareerMarker {
  uint8_t Flag;
  uint8_t Selected;
  int32_t Route;  // waypoint route, -1 none
  int32_t Mode;
  float Size;  // also the marker's fade; 0 or less hides it
};
constexpr int kCareerMarkerSlots = 64;
extern CareerMarker CareerMarkers[kCareerMarkerSlots];
extern int32_t CareerMarkerCount;
extern int32_t SelectedCareerMarker;  // -1 none

// No markers.
void ResetCareerMarkers();
