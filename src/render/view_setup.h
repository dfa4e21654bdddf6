#pragma once

struct ViewRecord;

// Writes the renderer's view matrix for the view: rows 0 to 2 are the view's
// rotation as stored, row 3 is (-c * R, 1) with c the camera position, or the
// shadow camera position in an orthographic (shadow) view. Returns the view.
ViewRecord* BuildViewMatrix(ViewRecord* view);

// The current view's frustum plane normals (inward, through the camera):
// ViewForward from the rotation's third column and the four side planes
// from its right and up axes and the projection scales of ProjMatrix (the
// half extents of the view at distance 1 are 1 / [0][0] and 1 / [1][1]).
void BuildViewFrustumPlanes();
