#pragma once

#include <cstdint>

// Markers over the cars and the gates. The race frame calls
// UpdateSectionHighlights once per frame and the drawing functions per view
// after the scene; the HUD's rear-view mirror calls DrawOpponentMarkers and
// DrawTargetMarker for its own view.

// The gate highlights of every track section, per car index: a start lights
// the gate up and runs its phase from -1 to 1, a restart while it runs puts
// the phase back; the brightness rises while the car asks for the light and
// fades otherwise. Everything goes dark while the gate display is off.
void UpdateSectionHighlights();
// The glowing arrow toward the nearest car behind the watched car (within
// 500 units), drawn in view space low in front of the camera.
void DrawOpponentIndicators();
// Bobbing, turning markers over the opponents of the watched car (within
// 2500 units), the marker by the opponent's start position.
void DrawOpponentMarkers();
// The hand-over zones beside the other cars in race type 16; in race type
// 20 the zones around the current objective's target car.
void DrawTargetMarker();
void DrawObjectiveTargetMarker();

// How a marker model is drawn: the real model draw (lamp mode 3). Tests put
// their own recorder here.
using MarkerModelDrawFn = void (*)(int32_t slot, const float* rotation, const float* position, float fade);
extern MarkerModelDrawFn MarkerModelDraw;

// The arrow's pose of the last DrawOpponentIndicators (the car it points
// at, -1 none; alpha, size and the two colour weights), for the HUD's
// developer overlay and the tests.
struct OpponentArrowRecord {
  int32_t Car = -1;
  float Alpha = 0, Size = 0, Weight1 = 0, Weight2 = 0;
  float Dir[2] = {0, 0};  // the horizontal direction in view space (x right, z forward)
};
extern OpponentArrowRecord OpponentArrow;
