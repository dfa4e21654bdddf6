#pragma once

// Whether a world point lies in the shadow of the static scenery, from the
// scenario's precomputed shadow map ("Extra\ShdwMap.smp"): the point is
// projected into the map and its depth compared with the bilinear depth of
// the four texels around it. Points outside the map take its edge texels.
// False when no shadow map is loaded. Reads only the scenario records.
bool IsPointInShadow(float x, float y, float z);
