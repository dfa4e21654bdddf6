#pragma once

// The free camera (the orbit camera of a paused race) and the map screen's
// overview camera. So far the free camera stays where the last car camera
// left it.

void UpdateFreeCamera();

// The map screen opens: the overview view looks straight down (world +z up
// the screen) from 3000 units above the player's car, its height kept
// between the overview's limits (above the highest terrain by the near
// plane and 1, below the lowest terrain by the far plane less 1); the
// information panel of the map screen learns whether the career is
// complete.
void EnterOverview();
// Each overview frame: the height kept within the limits, the projection
// of the start field of view ("StartProj") with a 2.0 window, and the
// camera's previous position.
void UpdateOverviewCamera();
