#pragma once

struct ViewRecord;

// Writes the renderer's view matrix for the view: rows 0 to 2 are the view's
// rotation as stored, row 3 is (-c * R, 1) with c the camera position, or the
// shadow camera position in an orthographic (shadow) view. Returns the view.
ViewRecord* BuildViewMatrix(ViewRecord* view);
