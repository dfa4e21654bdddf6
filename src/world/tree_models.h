#pragma once

#include <cstdint>

#include "render/models/mox_loader.h"
#include "render/models/tree_table.h"

// Vegetation loading; the tables it fills are render/models/tree_table.h's.
//
// ".tree" (little-endian, 252-byte header): "EERT"; vertex count V, card
// vertex count C, index count I; two 64-byte texture names (the trunk's and
// the leaves'; 31 characters are used); the mesh level table (levels 0 to 2:
// first vertex, vertex count, first index, triangle count); the card level
// table (levels 0 to 2: first card vertex, card-vertex count, first index,
// index-group count of 12 indices, one unused word); then V 32-byte vertices
// (the first C are the card corners), C 16-byte card records and I 16-bit
// indices numbered over the whole vertex array.
//
// ".trx" (60-byte header): "!XRT", version 0x00010001, the counts of
// vertices, mesh triangles, mesh groups, mesh level records, cards, card
// triangles, card groups, card level records and materials, the local centre
// and the radius; then the 40-byte vertices, the mesh triangles, the mesh
// groups (24 bytes), the mesh level records (8 bytes), the 48-byte cards,
// the card triangles, the card groups, the card level records and the
// 336-byte material records (the first word is the material's number; the
// material file "<name>.MTL" beside it gives the rest).
//
// Whatever a file says, a loaded tree or impostor only refers inside its own
// arrays: a file with a count, range or material that does not fit is
// refused with a line in the debug log, and the object type has no tree.

// Tree and impostor loading: "<objectFolder>\<fileName>", textures from the
// folder's "Textures" (or from the list). The slot, or -1.
int LoadTreeModel(const char* fileName, const char* objectFolder, const TextureList* textures);
int LoadTreeImpostor(const char* fileName, const char* objectFolder, const TextureList* textures);
// Merges every loaded tree model into the shared vegetation buffers (when
// the merged mesh or card vertices would be more than 16-bit indices reach,
// nothing is built and every tree stays undrawn) and frees the models'
// own geometry. The models keep their slots, sizes and collision.
void BuildVegetationBuffers();
// Release a slot (nothing for an empty or invalid one): its buffers,
// textures and collision; the used count shrinks past trailing empty slots.
void FreeTreeModel(int slot);
void FreeTreeImpostor(int slot);
// Releases the shared vegetation buffers and textures and empties every
// tree's draw record.
void FreeVegetationTextures();
