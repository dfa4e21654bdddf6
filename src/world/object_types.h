#pragma once

#include <cstdint>

// The object types of the loaded scenario (ObjectTypes, scenario_records.h):
// their models by kind, the types that never come loose, and the merge of
// the road-side objects into one buffer pair.

// Object type kinds.
enum : int16_t {
  kObjectRoadSide = 3,  // merged into RoadSideObjectBuffers at load
  kObjectLosesKickClass = 11,
  kObjectTree = 16,
  kObjectTreeImpostor = 17,
};

// Loads the model of every type by its kind from "Objects" of the loaded
// scenario (trees and impostors ".tree"/".trx" by the name without its first
// two characters, other kinds "<name>.mox" with the kickable variant
// "<name>_kp.mox"), sets the types' sizes and names and the special model
// slots. A model that does not load leaves the type without one (-1).
void LoadObjectTypeModels();
// Types whose name begins with "zus" (any case) are never kicked loose
// (kick class -2).
void MarkUnkickableObjectTypes();
// Merges the placed objects of road-side types into RoadSideObjectBuffers
// (their ObjPosBBs name the ranges), then frees the road-side types' models.
// Nothing is merged when the buffers cannot be created or the placements
// have more vertices than 16-bit indices reach.
void MergeRoadSideObjects();
void ReleaseRoadSideObjectBuffers();
// Releases the texture of every ObjPosBB and empties it (no merged range).
void ReleaseObjPosBBTextures();
// Frees the models, trees and impostors of every type and the vegetation
// textures.
void FreeObjectTypeModels();
