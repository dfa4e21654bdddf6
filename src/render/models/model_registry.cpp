/*
 * Manages the contents of the model table's slots around the loader. Loading fills a slot through
 * LoadMox, then sets the object value and splits it over the nodes. Kickable variants pass through
 * a temporary slot into a parallel table with the same index, and freeing a slot releases the
 * model and its variant together. Damage overlays attach to a model that is already loaded.
 */
#include "render/models/model_registry.h"

#include <cmath>
#include <cstring>

#include "frame/debug_log.h"
#include "render/obj_values.h"
#include "render/render_hooks.h"
#include "render/renderer.h"
#include "render/textures.h"

namespace {

void ResetOneLoadSettings() {
  ColourSetRequest = 0;
  VinylCount = 0;
  RandomColourSets = false;
  PoseVariantFiles = false;
}

}  // namespace

int LoadModel(const char* path, const char* textureFolder, bool keepVertexCopy) {
  int slot = LoadMox(path, textureFolder, keepVertexCopy, nullptr, nullptr);
  if (slot >= 0) {
    // The value has to be set first, because the share computation reads it from the model.
    ModelTable[slot]->ObjValue = GetObjValue(path);
    ComputeNodeVolumeShares(ModelTable[slot]);
  }
  ResetOneLoadSettings();
  return slot;
}

void LoadKickableModel(const char* path, int targetSlot, const char* textureFolder,
                       const TextureList* textures) {
  if (targetSlot < 0) return;
  if (targetSlot >= kModelTableSize) {
    DebugLog("LoadKickableModel: slot %d is outside the model table\n", targetSlot);
    return;
  }
  // LoadMox may append the temporary slot: with 12 slots in use and no gap the count becomes 13,
  // and restoring 12 below gives the slot back. A filled gap leaves the count as it was.
  const int32_t count = ModelCount;
  int temporary = LoadMox(path, textureFolder, false, textures, nullptr);
  if (temporary < 0) return;
  MoxModel* variant = ModelTable[temporary];
  // Emptying the slot without releasing the model passes ownership to the variant table.
  ModelTable[temporary] = nullptr;
  ModelCount = count;
  if (AltModelTable[targetSlot]) {
    // A second variant for the slot: the first would never be released.
    DebugLog("LoadKickableModel: slot %d already had a kickable variant; replaced\n", targetSlot);
    ReleaseMoxModel(AltModelTable[targetSlot]);
  }
  AltModelTable[targetSlot] = variant;
  variant->ObjValue = ModelTable[targetSlot] ? ModelTable[targetSlot]->ObjValue : 0;
  ComputeNodeVolumeShares(variant);
}

void FreeModel(int slot, bool releaseHull) {
  if (slot < 0 || slot >= kModelTableSize || !ModelTable[slot]) return;
  ReleaseMoxModel(ModelTable[slot]);
  ModelTable[slot] = nullptr;
  if (AltModelTable[slot]) {
    ReleaseMoxModel(AltModelTable[slot]);
    AltModelTable[slot] = nullptr;
  }
  if (ModelHullTable[slot]) {
    if (releaseHull && g_RenderHooks.deleteModelHull) g_RenderHooks.deleteModelHull(ModelHullTable[slot]);
    ModelHullTable[slot] = nullptr;
  }
  while (ModelCount > 0 && !ModelTable[ModelCount - 1]) --ModelCount;
}

void LoadCarDamageTextures(int slot, const char* textureFolder, bool shared) {
  MoxModel* m = ModelAt(slot);
  if (!m) return;
  m->DirtAmount = 0.0f;
  // A second set-up of the same model replaces the first one's overlays.
  ReleaseTexture(m->DirtTexture);
  ReleaseTexture(m->ScratchTexture);
  gfx::SafeRelease(m->DamageStream);
  m->HasDamageStream = false;
  // A shared car loads nothing, so it leaves through the missing-scratch exit below with no
  // overlays and no stream.
  if (!shared) {
    if (textureFolder) {
      m->DirtTexture = LoadTexture("Dirt.tga", textureFolder, nullptr);
      m->ScratchTexture = LoadTexture("Scratch.tga", textureFolder, nullptr);
    } else {
      m->DirtTexture = GlobalTextures[kTexDirt];
      m->ScratchTexture = GlobalTextures[kTexScratch];
      // The model holds its own references to the global textures, so releasing its overlays later
      // does not use up the renderer's.
      if (m->DirtTexture) m->DirtTexture->AddRef();
      if (m->ScratchTexture) m->ScratchTexture->AddRef();
    }
  }
  auto dropOverlays = [m] {
    ReleaseTexture(m->DirtTexture);
    ReleaseTexture(m->ScratchTexture);
  };
  // Scratch is the required texture: without it the dirt texture is given up as well.
  if (!m->ScratchTexture) {
    dropOverlays();
    return;
  }
  if (!DeviceD3D || m->VertexCount <= 0 ||
      FAILED(DeviceD3D->CreateVertexBuffer(uint32_t(m->VertexCount) * 4, 0, 0, gfx::D3DPOOL_MANAGED,
                                           &m->DamageStream))) {
    m->DamageStream = nullptr;
    dropOverlays();
    return;
  }
  m->HasDamageStream = true;
  void* data = nullptr;
  if (SUCCEEDED(m->DamageStream->Lock(0, 0, &data, 0))) {
    std::memset(data, 0, size_t(m->VertexCount) * 4);  // 0.0f per vertex
    m->DamageStream->Unlock();
  }
  m->Scratched = 0;
}

void ComputeNodeVolumeShares(MoxModel* model) {
  if (!model || !model->Nodes) return;
  const int32_t value = model->ObjValue;
  if (value <= 0) {
    for (int32_t i = 0; i < model->NodeCount; ++i) model->Nodes[i].ValueShare = 0;
    return;
  }
  auto volume = [](const MoxNode& n) {
    return (n.BoxMax[0] - n.BoxMin[0]) * (n.BoxMax[1] - n.BoxMin[1]) * (n.BoxMax[2] - n.BoxMin[2]);
  };
  float total = 0.0f;
  for (int32_t i = 0; i < model->NodeCount; ++i) total += volume(model->Nodes[i]);
  // Keeps the division defined when all boxes are flat or empty.
  if (total < 0.000001f) total = 0.000001f;
  float f = float(value) / total;
  // A value of 1000 over two boxes of volume 3 and 1 gives a factor of 200, so the shares are 600
  // and 200. A single node gets the full 1000, up to rounding.
  if (model->NodeCount > 1) f *= 0.8f;
  for (int32_t i = 0; i < model->NodeCount; ++i) {
    double share = std::floor(double(volume(model->Nodes[i])) * f);
    // Saturating: a share never goes through an undefined conversion.
    model->Nodes[i].ValueShare = !(share > 0.0) ? 0 : share >= 2147483647.0 ? 2147483647 : int32_t(share);
  }
}
