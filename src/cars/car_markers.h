#pragma once

// Markers over the cars and the gates: the highlighted track sections, the
// opponent indicators and markers, and the target marker. They follow with
// the marker code; the race frame already calls them in their places.
void UpdateSectionHighlights();
void DrawOpponentIndicators();
void DrawOpponentMarkers();
void DrawTargetMarker();
