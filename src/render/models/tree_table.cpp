/*
 * Defines the shared vegetation tables, which start with null slots and zero counts.
 */
#include "render/models/tree_table.h"

TreeModel* TreeModelTable[kTreeModelTableSize] = {};
int32_t TreeModelCount = 0;
TreeImpostor* TreeImpostorTable[kTreeImpostorTableSize] = {};
int32_t TreeImpostorCount = 0;
// Until BuildVegetationBuffers fills a record, its zeroed Textures read as slot 0, not -1 (none).
TreeDrawRecord TreeDrawRecords[kTreeModelTableSize] = {};
VegetationBuffersRecord VegetationBuffers;
gfx::Texture* VegetationTextures[kVegetationTextureSlots] = {};
int32_t VegetationTextureCount = 0;
