#pragma once

// One frame of a scenario's single view, as a race draws it.

// One frame of view 0 of the loaded scenario, drawn as a race draws its
// single view: the environment cube around the watched car (when the race
// uses it), the shadow atlas, the scenario into the HDR scene target and the
// post chain into view 0's rectangle of the back buffer. The scene must have
// begun. `queueModels` (or null) queues the moving models of each view just
// before the view is drawn, and `carPosition` (or null) places the watched
// car; both stand in for the race's cars for the length of the frame.
void DrawSingleViewFrame(void (*queueModels)(), bool (*carPosition)(int index, float* position));
