#pragma once

#include <cstdint>

// What the mission scripts keep for the scenario drawing: the show counts
// of the object groups and the career's map markers. The script functions
// and the career write them; the object list reads them.

constexpr int kShowCountSlots = 256;
// A dynamic prop of a group whose count is 0 is not drawn.
extern int32_t GroupShowCounts[kShowCountSlots];
// A positive count switches the lamps of a group's dynamic props on.
extern int32_t MarkerShowCounts[kShowCountSlots];

// A marker of the career map: a place (mode 0), an exchange (1) or a
// collectable (2) at the first waypoint of its route.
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

// Every count 0, no markers.
void ResetScriptWorld();
