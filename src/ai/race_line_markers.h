#pragma once

// The start grid's markers: marker models at the left and right lane limits
// of one of the race line's two marker points (race mode 6 has none). The
// marker points are kept by the start-grid placement, which does not exist
// yet, so nothing is queued; the level renderer calls it in its place.
void DrawRaceLineMarkers(bool firstView);
