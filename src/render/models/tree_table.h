#pragma once

#include <cstdint>

#include "render/models/mox_model.h"

// Vegetation: tree models (".tree": trunk mesh and leaf cards) and impostor
// trees (".trx", drawn instanced), each in a table of 64 slots with a used
// count. Object types of kind 16 and 17 name them by slot. The model loader
// shares textures with the tree materials.
constexpr int kTreeModelTableSize = 64;
constexpr int kTreeImpostorTableSize = 64;

class CollBase;

struct TreeModel {
  MoxMaterial Materials[2];     // number, texture name, texture, folder
  float Radius = 0;             // the tree's size
  int32_t Level0Triangles = 0;  // mesh triangles of detail level 0
  CollBase* Collision = nullptr;
};

struct TreeImpostor {
  float Radius = 0;
  float Size = 1;  // the object-type loading fits it to its tree
  CollBase* Collision = nullptr;
};

extern TreeModel* TreeModelTable[kTreeModelTableSize];
extern int32_t TreeModelCount;
extern TreeImpostor* TreeImpostorTable[kTreeImpostorTableSize];
extern int32_t TreeImpostorCount;
