#pragma once

#include <cstdint>

// The world's steps of a race load and unload that the race loader calls
// beside the effects' own resets: the explosion templates, the blinking
// lights and the props. The kickable props and these effects are not part of
// this build yet; these are their entry points, and each does what there is
// to do so far.

// Fills the fragment templates of the explosion kinds.
void InitExplosionTemplates();
// Collects the flashing lights of the scenario and the vehicles.
void CollectBlinkLights();
// The loose-prop pool: no prop in use, no prop spawned.
void ResetPropPool();
// Every placed object whose type has a collision body gets its body set to
// the object's pose; every dynamic prop gets its body placed.
void PlaceScenarioObjectBodies();
// The props knocked about in the race back to their places.
void ResetTouchedProps();
// The bodies of the active props back into the physics world.
void RelinkPropBodies();
