#include "world/tree_models.h"

#include "frame/debug_log.h"
#include "physics/shapes.h"

int LoadTreeModel(const char* fileName, const char* objectFolder, const TextureList* /*textures*/) {
  DebugLog("Tree %s\\%s: tree models are not supported; the type has no model\n", objectFolder, fileName);
  return -1;
}

int LoadTreeImpostor(const char* fileName, const char* objectFolder, const TextureList* /*textures*/) {
  DebugLog("Tree %s\\%s: impostor trees are not supported; the type has no model\n", objectFolder, fileName);
  return -1;
}

void BuildVegetationBuffers() {
  for (int slot = 0; slot < TreeModelCount; ++slot) FreeTreeModel(slot);
}

void FreeTreeModel(int slot) {
  if (slot < 0 || slot >= kTreeModelTableSize || !TreeModelTable[slot]) return;
  delete TreeModelTable[slot]->Collision;
  delete TreeModelTable[slot];
  TreeModelTable[slot] = nullptr;
  while (TreeModelCount > 0 && !TreeModelTable[TreeModelCount - 1]) --TreeModelCount;
}

void FreeTreeImpostor(int slot) {
  if (slot < 0 || slot >= kTreeImpostorTableSize || !TreeImpostorTable[slot]) return;
  delete TreeImpostorTable[slot]->Collision;
  delete TreeImpostorTable[slot];
  TreeImpostorTable[slot] = nullptr;
  while (TreeImpostorCount > 0 && !TreeImpostorTable[TreeImpostorCount - 1]) --TreeImpostorCount;
}

void FreeVegetationTextures() {}
