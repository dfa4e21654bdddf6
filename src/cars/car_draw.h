#pragma once

// Car drawing for a view: posing the car models for the current view,
// the cars within 800 units of the camera (body, wheels and parts) and the
// trailers. The race's car records do not exist yet, so there is no car to
// pose or draw; the level renderer and the shadow pass already call these
// in their places.
void PrepareCarModelsForView();
void DrawCars();
void DrawTrailers();
