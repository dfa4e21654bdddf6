#pragma once

#include <cstdint>

#include "render/models/mox_loader.h"
#include "render/models/tree_table.h"

// Vegetation loading; the tables it fills are render/models/tree_table.h's.

// Tree and impostor loading: "<fileName>" in `objectFolder`, textures from
// its "Textures" folder (or the list). The slot, or -1.
//
// Trees are not part of this build yet: both loaders report the tree in the
// debug log and load nothing (-1), so tree types stay without a model.
int LoadTreeModel(const char* fileName, const char* objectFolder, const TextureList* textures);
int LoadTreeImpostor(const char* fileName, const char* objectFolder, const TextureList* textures);
// Merges every loaded tree model into the shared vegetation buffers and
// frees the per-file models.
void BuildVegetationBuffers();
// Release a slot (nothing for an empty or invalid one); the used count
// shrinks past trailing empty slots.
void FreeTreeModel(int slot);
void FreeTreeImpostor(int slot);
// Releases the shared vegetation buffers and textures.
void FreeVegetationTextures();
