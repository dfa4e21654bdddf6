#pragma once

#include <cstdint>

struct ViewRecord;

// The grass pass: once for every ordinary scene view the level renderer
// draws the scenario's grass (world/grass_file.h) around the camera. The
// cells within 4 (6 at the highest grass detail) of the camera's grid line
// are culled against the view on the ground plane, sorted near first and
// cut to the frame's quad budget; their instances go into the current grass
// vertex buffer (four vertices each, appended without overwriting what the
// frame drew before) and are drawn in one call with the grass programs
// (vertex row 24, pixel row 35), which turn each quad to the camera, shrink
// it with distance, sway its top in the wind and flatten it under one
// nearby car. Not for mirror, map-screen, environment or shadow views.

// Draws the grass of the current view into the current target. Nothing
// without grass or without the two vertex buffers.
void DrawGrass();

// ---- The steps, for the pass and its tests -----------------------------------

// The car that flattens the grass for a camera at `camera`: the view's
// watched car (car 0 when it watches none) while it is within 200 units;
// else the nearest car closer than min(its distance - 50, 500), else the
// watched car. -1 without cars.
int GrassBendingCar(const ViewRecord& view, const float* camera);

// The cells of the view to draw, nearest first, cut to the budget.
constexpr int kGrassMaxCandidates = 144;  // 12 x 12
struct GrassCellPick {
  int32_t Cells[kGrassMaxCandidates];  // cell indices
  int32_t Count;
  int32_t Quads;  // the instances of those cells
};
void PickGrassCells(const ViewRecord& view, GrassCellPick* pick);

// The quads a view may take of the budget: all of it in a single view; in
// split screen half with more than two cars, else three sixteenths.
int32_t GrassViewBudget();

// The vertex colours of an instance: `lit` widened to 8 bits a channel with
// alpha 255 and, while shadows are off, darkened by the two shadow bits
// (k = 2 x lit's + ambient's: 1 two thirds, 2 one third, 3 black); the
// ambient colour widened with alpha 0.
uint32_t GrassLitColour(uint16_t lit, uint16_t ambient, bool shadows);
uint32_t GrassAmbientColour(uint16_t ambient);
