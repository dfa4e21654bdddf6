#pragma once

// One frame of a scenario's single view, and the front end's backdrop built
// on it until races run.

// One frame of view 0 of the loaded scenario, drawn as a race draws its
// single view: the environment cube around the watched car (when the race
// uses it), the shadow atlas, the scenario into the HDR scene target and the
// post chain into view 0's rectangle of the back buffer. The scene must have
// begun. `queueModels` (or null) queues the moving models of each view just
// before the view is drawn, and `carPosition` (or null) places the watched
// car; both stand in for the race's cars for the length of the frame.
void DrawSingleViewFrame(void (*queueModels)(), bool (*carPosition)(int index, float* position));

// The front end's backdrop: the demo scenario "Demo", loaded on the main
// thread the first time it is asked for, seen from its start view turning
// slowly, with the demo car parked in front of it and reflecting the scene.
// False (nothing drawn) when the scenario or the car does not load.
bool DrawScenarioPreview(float seconds);
// Releases what the backdrop loaded.
void UnloadScenarioPreview();
