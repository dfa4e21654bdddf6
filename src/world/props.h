#pragma once

class Convex;

// Props: scenery objects knocked loose become rigid bodies. What exists so
// far is the scenario's shared unit box: one Convex box of half extents
// 1, 1, 1 that a prop may reshape to its own box instead of owning a shape.
extern Convex* PropUnitBox;

// Creates the shared box (the old one is deleted first); false when memory
// runs out (props then make boxes of their own).
bool CreatePropUnitBox();
void DeletePropUnitBox();
