#pragma once

#include <cstdint>

#include "render/models/mox_loader.h"
#include "render/models/mox_model.h"

// The life of the model table's slots: the loading entry points the other
// subsystems call, the release of a slot, the damage overlays of car bodies
// and the value shares of the nodes.

// LoadMox (no texture list, no tyre fit); on success the model's ObjValue and
// node value shares. In every case the one-load settings (ColourSetRequest,
// VinylCount, RandomColourSets, PoseVariantFiles) go back to 0 / false.
// Returns the slot or -1.
int LoadModel(const char* path, const char* textureFolder, bool keepVertexCopy);

// Loads the kickable variant of the model in `targetSlot` into
// AltModelTable[targetSlot] (through a temporary slot of the table, which is
// given back). The variant takes the ObjValue of the target slot's model (0
// when that slot is empty). Nothing for a target slot outside the table.
void LoadKickableModel(const char* path, int targetSlot, const char* textureFolder,
                       const TextureList* textures);

// Releases the slot's model and its kickable variant; the slot's hull is
// destroyed when `releaseHull` is true and forgotten in any case. ModelCount
// shrinks past the empty slots at its end. Nothing for a negative, out-of-range
// or empty slot (the hull then stays).
void FreeModel(int slot, bool releaseHull);

// Dirt and scratch overlays of a car body: the textures "Dirt.tga" and
// "Scratch.tga" of `textureFolder` (the renderer's global ones without a
// folder; none when `shared`, as another car of the type owns them), and a
// zeroed damage stream of one float per vertex.
void LoadCarDamageTextures(int slot, const char* textureFolder, bool shared);

// Spreads the model's ObjValue over its nodes by the volume of their boxes:
// one node gets all of it, several share at most 80 per cent.
void ComputeNodeVolumeShares(MoxModel* model);
