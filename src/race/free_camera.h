#pragma once

// The free camera (the orbit camera of a paused race) and the map screen's
// overview camera. So far the free camera stays where the last car camera
// left it and the overview camera looks from view 0's camera.
void UpdateFreeCamera();
void UpdateOverviewCamera();
