#pragma once

// Queries of the scenario's baked light.

// True when the world point lies in the shadow of the scenario's shadow
// map. The shadow-map projection is the level renderer's; until it is
// there, no point is in shadow.
bool IsPointInShadow(float x, float y, float z);
