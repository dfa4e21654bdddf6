#include "cars/car_markers.h"

void UpdateSectionHighlights() {}
void DrawOpponentIndicators() {}
void DrawOpponentMarkers() {}
void DrawTargetMarker() {}
