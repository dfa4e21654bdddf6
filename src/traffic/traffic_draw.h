#pragma once

// The ground shadows of the active traffic cars within the traffic view
// radius, drawn by the level renderer after the cars. No traffic runs yet,
// so there is none to draw.
void DrawNearTrafficCarShadows();
