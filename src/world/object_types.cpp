/*
 * Loads the models of the object types, merges the road-side placements into one vertex and one
 * index buffer, and releases it all again. LoadObjectTypeModels gives each type a slot whose table
 * depends on the type's kind, so kind and slot must change together. MergeRoadSideObjects needs
 * those models and the placements, and frees the road-side models at its end, so merging again
 * takes a fresh load. ObjPosBBs keeps each merged placement's range in the buffers, with a texture
 * reference of its own.
 */
#include "world/object_types.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "frame/debug_log.h"
#include "render/models/model_registry.h"
#include "render/models/mox_loader.h"
#include "render/renderer.h"
#include "render/textures.h"
#include "state/scenario_light.h"
#include "state/scenario_records.h"
#include "world/scenario_file_io.h"
#include "world/tree_models.h"

using scenario_io::FormatPath;

namespace {

constexpr int32_t kMaxRoadSideVertices = 65536;  // merged indices are 16-bit

// The .qad name of a type as its files are named: trees and impostors drop
// the first two characters.
const char* FileName(int32_t type) {
  const char* name = ObjectTypeNames ? ObjectTypeNames[type] : "";
  const int16_t kind = ObjectTypes[type].kind;
  // The length test keeps name + 2 from stepping past the terminator of a shorter name.
  if (kind == kObjectTree || kind == kObjectTreeImpostor) return std::strlen(name) >= 2 ? name + 2 : "";
  return name;
}

// The type first becomes a plain tree. If an impostor loads too, the tree model serves only to
// scale it and is then freed, and the type changes kind.
void LoadTreeType(ObjectType& t, const char* name, const char* objects) {
  char file[64];
  FormatPath(file, "%s.tree", name);
  const int tree = LoadTreeModel(file, objects, nullptr);
  if (tree < 0) return;
  t.modelSlot = int16_t(tree);
  t.size = TreeModelTable[tree]->Radius;
  FormatPath(file, "%s.trx", name);
  const int impostorSlot = LoadTreeImpostor(file, objects, nullptr);
  if (impostorSlot < 0) return;  // stays a tree
  TreeImpostor& impostor = *TreeImpostorTable[impostorSlot];
  const TreeModel& model = *TreeModelTable[tree];
  // A tree of radius 12 and an impostor of radius 4 give 12 / 4 * 0.5 = 1.5, so the type's size
  // becomes 6, half the tree's radius. Without level 0 triangles the scale is 2.25 and the size 9.
  // The test also avoids dividing by a zero radius.
  impostor.Size = impostor.Radius > 0 ? model.Radius / impostor.Radius * 0.5f : 1.0f;
  if (Level0Triangles(model) == 0) impostor.Size *= 1.5f;
  t.kind = kObjectTreeImpostor;
  // `model` refers into this tree and must not be used past this point.
  FreeTreeModel(tree);
  t.modelSlot = int16_t(impostorSlot);
  t.size = impostor.Size * impostor.Radius;
}

void LoadModelType(ObjectType& t, const char* name, const char* objects, const char* textures) {
  char path[260];
  if (!FormatPath(path, "%s\\%s.mox", objects, name)) return;
  const int slot = LoadModel(path, textures, false);
  if (slot < 0) return;
  t.modelSlot = int16_t(slot);
  t.size = ModelTable[slot]->Radius;
  // The variant is tied to the slot of the normal model. Its result is not looked at, so the type
  // keeps its normal model either way.
  if (FormatPath(path, "%s\\%s_kp.mox", objects, name)) LoadKickableModel(path, slot, textures, nullptr);
  static const char* const kSpecialNames[kSpecialModelCount] = {"Startz", "Bam_bauwagen", "Richtungspf"};
  // The position in kSpecialNames is the index into SpecialModelSlots, so both orders must agree.
  // If several types match, the last one loaded wins.
  for (int k = 0; k < kSpecialModelCount; ++k)
    if (strcasecmp(name, kSpecialNames[k]) == 0) SpecialModelSlots[k] = int16_t(slot);
}

// The merged vertex of a model vertex for one placement.
RoadSideVertex MergedVertex(const MoxVertex& v, const PlacedObject& p, uint32_t colour) {
  RoadSideVertex out;
  // Only the scale is worked into the local position; the placement's position travels separately
  // in `origin`, and no rotation is applied.
  for (int i = 0; i < 3; ++i) out.local[i] = v.Position[i] * p.scale;
  out.origin[0] = p.position.x;
  out.origin[1] = p.position.y;
  out.origin[2] = p.position.z;
  // Tilts the normal downwards before normalising: (1, 0, 0) becomes (1, 0, -0.33) and then about
  // (0.95, 0, -0.31).
  const Vec3 n = NormalizeSafe(Vec3{v.Normal[0], v.Normal[1], v.Normal[2] - 0.33f});
  out.normal[0] = n.x;
  out.normal[1] = n.y;
  out.normal[2] = n.z;
  out.uv[0] = v.Uv0[0];
  out.uv[1] = v.Uv0[1];
  out.colour = colour;
  return out;
}

// Copies the model's vertices and indices (rebased by `base`) into the
// merged buffers.
bool CopyModel(const MoxModel& m, const PlacedObject& p, RoadSideVertex* vertices, uint16_t* indices,
               int32_t base) {
  void* data = nullptr;
  if (FAILED(m.VertexBuffer->Lock(0, 0, &data, 0))) return false;
  // A nonzero shadow value sets the top byte to 255 and leaves the rest of the ambient colour as
  // it is, so 0x00203040 becomes 0xFF203040.
  const uint32_t colour = p.shadow != 0 ? AmbCol | 0xFF000000u : AmbCol;
  const auto* source = static_cast<const MoxVertex*>(data);
  for (int32_t i = 0; i < m.VertexCount; ++i) vertices[i] = MergedVertex(source[i], p, colour);
  // Unlocked before the index buffer is locked, so a failure there leaves no lock on the model.
  m.VertexBuffer->Unlock();
  if (FAILED(m.IndexBuffer->Lock(0, 0, &data, 0))) return false;
  const int32_t count = m.TriangleCount * 3;
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t index =
        m.Index32 ? static_cast<const uint32_t*>(data)[i] : static_cast<const uint16_t*>(data)[i];
    // With a base of 1000, index 5 becomes 1005. The cast loses nothing as long as the model's
    // indices stay below its vertex count, because the caller limits the merged total to 65536
    // vertices.
    indices[i] = uint16_t(index + uint32_t(base));
  }
  m.IndexBuffer->Unlock();
  return true;
}

}  // namespace

void LoadObjectTypeModels() {
  char objects[260], textures[260];
  FormatPath(objects, "Scenarios\\%s\\V%i\\Objects", ScenarioName, ScenarioVariant);
  FormatPath(textures, "%s\\Textures", objects);
  const bool bake = BakeTopLevelNodes;
  // The global flag stays off for the whole loop and gets its old value back afterwards; an early
  // return added in between would leave it off.
  BakeTopLevelNodes = false;
  DirectionArrowType = -1;
  for (int32_t i = 0; i < ObjectTypeCount; ++i) {
    ObjectType& t = ObjectTypes[i];
    // The old slot is overwritten, not freed, so an earlier load has to be released with
    // FreeObjectTypeModels first.
    t.modelSlot = -1;
    t.size = 0;
    const char* name = FileName(i);
    // The first matching type wins, and it is recorded even when its model fails to load.
    if (DirectionArrowType < 0 && strcasecmp(name, "Richtungspf") == 0) DirectionArrowType = i;
    if (t.kind == kObjectTree) {
      LoadTreeType(t, name, objects);
    } else if (t.kind == kObjectTreeImpostor) {
      char file[64];
      FormatPath(file, "%s.trx", name);
      const int slot = LoadTreeImpostor(file, objects, nullptr);
      if (slot >= 0) {
        t.modelSlot = int16_t(slot);
        // There is no tree to compare with here, so the impostor's Size is used as it stands.
        t.size = TreeImpostorTable[slot]->Size * TreeImpostorTable[slot]->Radius;
      }
    } else {
      LoadModelType(t, name, objects, textures);
    }
    // AssignObjViewDists looks types up by this name, so a tree's entry there goes without the two
    // leading characters. A type without a model keeps the name it had.
    if (t.modelSlot >= 0) std::snprintf(t.name, sizeof t.name, "%s", name);
  }
  BakeTopLevelNodes = bake;
}

void MarkUnkickableObjectTypes() {
  // Tests the full type name, not the shortened one from FileName; only the first three characters
  // count, in any case.
  for (int32_t i = 0; i < ObjectTypeCount; ++i)
    if (ObjectTypeNames && strncasecmp(ObjectTypeNames[i], "zus", 3) == 0) ObjectTypes[i].KickClass = -2;
}

void MergeRoadSideObjects() {
  ReleaseRoadSideObjectBuffers();
  // Resets every entry, which matters because only merged placements are written below.
  ReleaseObjPosBBTextures();
  // The plan: every placement of a road-side type with a model, while the
  // vertices stay within reach of 16-bit indices.
  std::vector<int32_t> merged;
  int64_t vertexTotal = 0, triangleTotal = 0;
  bool cut = false;
  for (int32_t i = 0; i < PlacedObjectCount; ++i) {
    const ObjectType& t = ObjectTypes[PlacedObjects[i].objectType];
    const MoxModel* m = t.kind == kObjectRoadSide ? ModelAt(t.modelSlot) : nullptr;
    if (!m || m->VertexCount <= 0 || m->TriangleCount <= 0) continue;
    // A total of exactly 65536 still fits, as the last index is then 65535. The loop goes on after
    // a placement that is too big: at 65000 vertices a model of 600 is left out, but a later one
    // of 500 is taken.
    if (vertexTotal + m->VertexCount > kMaxRoadSideVertices) {
      cut = true;
      continue;
    }
    merged.push_back(i);
    vertexTotal += m->VertexCount;
    triangleTotal += m->TriangleCount;
  }
  if (cut)
    DebugLog("Road-side objects: more than %d vertices; the placements past them are left out\n",
             kMaxRoadSideVertices);
  if (!merged.empty() && DeviceD3D) {
    RoadSideObjectBuffersRecord& b = RoadSideObjectBuffers;
    void* vertexData = nullptr;
    void* indexData = nullptr;
    // Each triangle takes three 16-bit indices, 6 bytes. The chain stops at the first call that
    // fails.
    bool ok =
        SUCCEEDED(DeviceD3D->CreateIndexBuffer(uint32_t(triangleTotal * 6), gfx::D3DUSAGE_WRITEONLY,
                                               gfx::D3DFMT_INDEX16, gfx::D3DPOOL_MANAGED, &b.indices)) &&
        SUCCEEDED(DeviceD3D->CreateVertexBuffer(uint32_t(vertexTotal) * sizeof(RoadSideVertex),
                                                gfx::D3DUSAGE_WRITEONLY, 0, gfx::D3DPOOL_MANAGED,
                                                &b.vertices)) &&
        SUCCEEDED(b.vertices->Lock(0, 0, &vertexData, 0));
    if (ok && FAILED(b.indices->Lock(0, 0, &indexData, 0))) {
      b.vertices->Unlock();
      ok = false;
    }
    int32_t firstVertex = 0, firstTriangle = 0;
    for (size_t k = 0; ok && k < merged.size(); ++k) {
      const PlacedObject& p = PlacedObjects[merged[k]];
      const MoxModel& m = *ModelTable[ObjectTypes[p.objectType].modelSlot];
      ok = CopyModel(m, p, static_cast<RoadSideVertex*>(vertexData) + firstVertex,
                     static_cast<uint16_t*>(indexData) + firstTriangle * 3, firstVertex);
      ObjPosBB& bb = ObjPosBBs[merged[k]];
      bb.texture = m.MaterialCount > 0 ? m.Materials[0].Texture[0] : nullptr;
      // The model is freed at the end of this function, so the entry needs its own reference;
      // ReleaseObjPosBBTextures gives it back.
      if (bb.texture) bb.texture->AddRef();
      bb.firstTriangle = firstTriangle;
      bb.triangleCount = m.TriangleCount;
      bb.firstVertex = firstVertex;
      bb.vertexCount = m.VertexCount;
      firstVertex += m.VertexCount;
      firstTriangle += m.TriangleCount;
    }
    if (vertexData) b.vertices->Unlock();
    if (indexData) b.indices->Unlock();
    if (ok) {
      b.vertexCount = int32_t(vertexTotal);
      b.triangleCount = int32_t(triangleTotal);
    } else {
      DebugLog("Road-side objects: buffers for %lld vertices cannot be made; nothing is merged\n",
               (long long)vertexTotal);
      // Entries filled before the failure already hold texture references and ranges, so both the
      // buffers and the entries are undone.
      ReleaseRoadSideObjectBuffers();
      ReleaseObjPosBBTextures();
    }
  }
  // Runs whether or not the merge worked, even without a device, so no road-side type keeps a
  // model slot after this.
  for (int32_t i = 0; i < ObjectTypeCount; ++i) {
    ObjectType& t = ObjectTypes[i];
    if (t.kind != kObjectRoadSide || t.modelSlot < 0) continue;
    FreeModel(t.modelSlot, true);
    t.modelSlot = -1;
  }
}

void ReleaseRoadSideObjectBuffers() {
  RoadSideObjectBuffersRecord& b = RoadSideObjectBuffers;
  gfx::SafeRelease(b.vertices);
  gfx::SafeRelease(b.indices);
  b.vertexCount = b.triangleCount = 0;
}

void ReleaseObjPosBBTextures() {
  if (!ObjPosBBs) return;
  for (int32_t i = 0; i < PlacedObjectCount; ++i) {
    ObjPosBB& bb = ObjPosBBs[i];
    ReleaseTexture(bb.texture);
    // Clearing the pointer keeps a second call from releasing the same texture twice.
    // PlacedObjectCount must still match the array at this point.
    bb = ObjPosBB{nullptr, -1, 0, 0, 0};
  }
}

void FreeObjectTypeModels() {
  for (int32_t i = 0; i < ObjectTypeCount; ++i) {
    ObjectType& t = ObjectTypes[i];
    if (t.kind == kObjectTree)
      FreeTreeModel(t.modelSlot);
    else if (t.kind == kObjectTreeImpostor)
      FreeTreeImpostor(t.modelSlot);
    else
      FreeModel(t.modelSlot, true);
    t.modelSlot = -1;
  }
  // Sweeps the whole tables, so trees and impostors that no type refers to are covered as well.
  for (int slot = 0; slot < TreeModelCount; ++slot) FreeTreeModel(slot);
  for (int slot = 0; slot < TreeImpostorCount; ++slot) FreeTreeImpostor(slot);
  FreeVegetationTextures();
  for (int16_t& slot : SpecialModelSlots) slot = -1;
  DirectionArrowType = -1;
}
