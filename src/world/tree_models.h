#pragma once

#include <cstdint>

#include "render/models/mox_model.h"

// Tree models of the vegetation (".tree" files): a table of 64 slots with a
// used count. The model loader shares textures with their two materials.
constexpr int kTreeModelTableSize = 64;

struct TreeModel {
  MoxMaterial Materials[2];  // number, texture name, texture, folder
};

extern TreeModel* TreeModelTable[kTreeModelTableSize];
extern int32_t TreeModelCount;
