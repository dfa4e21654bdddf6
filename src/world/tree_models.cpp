/*
 * Loads two kinds of tree file into global slot tables and merges the geometry of the first kind
 * into shared buffers. A loader reads the file into temporary arrays, checks the references in it,
 * resolves textures, makes device buffers and only then enters the result in its table.
 * BuildVegetationBuffers runs after the trees are loaded: it copies their levels into four common
 * buffers, writes a draw record per slot and releases the trees' own geometry. Impostor trees keep
 * their own buffers and take no part in the merge. The release functions at the end undo the loads
 * and the merge.
 */
#include "world/tree_models.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "frame/debug_log.h"
#include "physics/shapes.h"
#include "render/models/mtl_reader.h"
#include "render/renderer.h"
#include "render/textures.h"
#include "world/scenario_file_io.h"

using namespace scenario_io;

namespace {

constexpr uint32_t kTreeMagic = 0x54524545;  // "EERT"
// The header is 16 bytes of magic and counts, two 64-byte name fields, the mesh levels from byte
// 144 and the card levels from byte 192.
constexpr uint32_t kTreeHeaderSize = 252;
constexpr uint32_t kTreeNameField = 64;
constexpr uint32_t kTrxMagic = 0x54525821;  // "!XRT"
constexpr uint32_t kTrxVersion = 0x00010001;
// Magic and version, nine counts from byte 8, the centre from byte 44 and the radius at byte 56
// make up the 60 bytes.
constexpr uint32_t kTrxHeaderSize = 60;
constexpr uint32_t kTrxMaterialSize = 336;
constexpr int32_t kCardIndexGroup = 12;  // indices of one card group: four triangles
// At two bytes an index this limit is 536,870,912 bytes for one buffer, which still fits the
// 32-bit size.
constexpr int64_t kMaxVegetationIndices = int64_t(1) << 28;

bool SameText(const char* a, const char* b) {
  return strcasecmp(a, b) == 0;
}

// The first free slot of a 64-slot table, or one past the used ones; -1
// when every slot is taken.
template <class T, size_t N>
int FreeSlot(T* (&table)[N], int32_t count) {
  // Holes left by freed entries are filled first. With count 5 and slot 2 empty the result is 2;
  // with no hole it is 5, and the caller then has to raise the count.
  for (int32_t i = 0; i < count && i < int32_t(N); ++i)
    if (!table[i]) return i;
  return count < int32_t(N) ? count : -1;
}

// ---- Textures ------------------------------------------------------------------------

// The texture one of `count` materials has under this folder and name in
// one of its first `slots` texture slots (no reference taken), or null.
gfx::Texture* TextureAmong(const MoxMaterial* materials, int32_t count, int slots, const char* folder,
                           const char* name) {
  for (int32_t i = 0; i < count; ++i)
    for (int j = 0; j < slots; ++j) {
      const MoxMaterial& m = materials[i];
      // The pointer is tested first, so a material that names a texture but did not get one is no
      // match. The folder has to agree as well, because the same file name in another folder is
      // another texture.
      if (m.Texture[j] && SameText(m.TexFolder, folder) && SameText(m.TexName[j], name)) return m.Texture[j];
    }
  return nullptr;
}

// The texture a loaded tree (its first slots), impostor or model material
// already has under this folder and name (no reference taken), or null.
gfx::Texture* SharedTexture(const char* folder, const char* name) {
  gfx::Texture* found = nullptr;
  // Tables can have holes, so entries are tested for null. A tree has two materials and
  // LoadTreeModel fills only their first texture slot, hence the 2 and 1 here.
  for (int32_t t = 0; t < TreeModelCount && !found; ++t)
    if (const TreeModel* tree = TreeModelTable[t]) found = TextureAmong(tree->Materials, 2, 1, folder, name);
  for (int32_t t = 0; t < TreeImpostorCount && !found; ++t)
    if (const TreeImpostor* impostor = TreeImpostorTable[t])
      found = TextureAmong(impostor->Materials, impostor->MaterialCount, 3, folder, name);
  for (int32_t s = 0; s < ModelCount && !found; ++s)
    if (const MoxModel* model = ModelTable[s])
      found = TextureAmong(model->Materials.get(), model->MaterialCount, 3, folder, name);
  return found;
}

// The texture of a material's texture name, with one reference for the
// material: from the caller's list when one is given (matched by the name
// without its extension), else shared with a loaded material, else loaded.
// `own` lists the materials of the file being loaded that are done.
gfx::Texture* ResolveTexture(const char* folder, const char* name, const TextureList* list,
                             const MoxMaterial* own = nullptr, int32_t ownCount = 0) {
  if (!name[0]) return nullptr;
  gfx::Texture* texture = nullptr;
  // A given list is the only source: a name it does not hold leaves the material without a
  // texture, and nothing is shared or loaded in its place.
  if (list) {
    const size_t length = std::strlen(name);
    const char* dot = std::strrchr(name, '.');
    // The length test stops a mere prefix from matching: "oak.dds" has a base of 3 letters and
    // finds "OAK" in the list, but not "oak2".
    const size_t base = dot ? size_t(dot - name) : length;
    for (int32_t e = 0; e < list->Count && !texture; ++e)
      if (std::strlen(list->Names[e]) == base && strncasecmp(list->Names[e], name, base) == 0)
        texture = list->Textures[e];
    if (texture) texture->AddRef();
    return texture;
  }
  // The file being loaded is not in the tables yet, so its finished materials have to be searched
  // separately.
  texture = TextureAmong(own, ownCount, 3, folder, name);
  if (!texture) texture = SharedTexture(folder, name);
  if (texture) {
    texture->AddRef();
    return texture;
  }
  return LoadTexture(name, folder, nullptr);
}

// Gives back the one reference per texture slot that ResolveTexture took for the material.
void ReleaseMaterialTextures(MoxMaterial& m) {
  for (gfx::Texture*& t : m.Texture) ReleaseTexture(t);
}

// A managed buffer holding `bytes` bytes of `data`; false (nothing made)
// when it cannot be created or filled.
bool MakeVertexBuffer(const void* data, uint32_t bytes, gfx::VertexBuffer** out) {
  *out = nullptr;
  // No data counts as success with a null buffer, so a tree without cards, for example, still
  // loads. Users of the buffers have to test for null.
  if (bytes == 0) return true;
  if (!DeviceD3D ||
      FAILED(DeviceD3D->CreateVertexBuffer(bytes, gfx::D3DUSAGE_WRITEONLY, 0, gfx::D3DPOOL_MANAGED, out)))
    return false;
  void* p = nullptr;
  // A buffer that cannot be filled is released here, so a failure leaves the caller nothing of
  // this buffer to clean up.
  if (FAILED((*out)->Lock(0, 0, &p, 0))) {
    gfx::SafeRelease(*out);
    return false;
  }
  std::memcpy(p, data, bytes);
  (*out)->Unlock();
  return true;
}

// Works like MakeVertexBuffer, but takes a number of 16-bit indices instead of a size in bytes; no
// indices give a null buffer and success.
bool MakeIndexBuffer(const uint16_t* data, uint32_t count, gfx::IndexBuffer** out) {
  *out = nullptr;
  if (count == 0) return true;
  if (!DeviceD3D || FAILED(DeviceD3D->CreateIndexBuffer(count * 2, gfx::D3DUSAGE_WRITEONLY,
                                                        gfx::D3DFMT_INDEX16, gfx::D3DPOOL_MANAGED, out)))
    return false;
  void* p = nullptr;
  if (FAILED((*out)->Lock(0, 0, &p, 0))) {
    gfx::SafeRelease(*out);
    return false;
  }
  std::memcpy(p, data, size_t(count) * 2);
  (*out)->Unlock();
  return true;
}

// True when [first, first + count) lies inside [0, size) (64-bit sums, so
// corrupt values cannot wrap).
bool InRange(int64_t first, int64_t count, int64_t size) {
  // An empty range that starts exactly at the end passes, so a level without triangles may have a
  // first index equal to the size.
  return first >= 0 && count >= 0 && first + count <= size;
}

// Every index of indices[first .. first + count) lies in [low, low + n).
bool IndicesWithin(const uint16_t* indices, int64_t first, int64_t count, int64_t low, int64_t n) {
  // The range itself is not checked here; callers test it with InRange first, otherwise this loop
  // could read past the array.
  for (int64_t i = first; i < first + count; ++i)
    if (indices[i] < low || indices[i] >= low + n) return false;
  return true;
}

// ---- ".tree" ---------------------------------------------------------------------------

// Everything a ".tree" file holds, before it becomes a TreeModel.
struct TreeFile {
  // The first cardCount vertices are card corners, and record k belongs to vertex k; the mesh
  // vertices that enter the radius follow them. The arrays are freed with this object, so whatever
  // must outlive the load has to be copied out.
  int32_t vertexCount = 0, cardCount = 0, indexCount = 0;
  char names[2][kTextureNameSize] = {};
  TreeMeshLevel mesh[kTreeLevels] = {};
  TreeCardLevel cards[kTreeLevels] = {};
  std::unique_ptr<TreeVertex[]> vertices;
  std::unique_ptr<TreeCardRecord[]> records;
  std::unique_ptr<uint16_t[]> indices;
};

// Reads and checks the file; null (the reason in `why`) when it is unusable.
const char* ReadTreeFile(GameFile* f, TreeFile* t) {
  uint8_t header[kTreeHeaderSize];
  // Only the magic and counts are read at first, so a file of another kind is refused before the
  // rest of the header is needed.
  if (!ReadExact(f, header, 16)) return "the header is cut short";
  const ByteReader h(header);
  if (h.U32(0) != kTreeMagic) return "the file is no tree (magic)";
  t->vertexCount = h.S32(4);
  t->cardCount = h.S32(8);
  t->indexCount = h.S32(12);
  // Card corners are part of the vertices, so there cannot be more of them than vertices. Negative
  // counts must go here, before they are turned into unsigned sizes.
  if (t->vertexCount < 0 || t->cardCount < 0 || t->indexCount < 0 || t->cardCount > t->vertexCount)
    return "the vertex, card or index count is impossible";
  if (!ReadExact(f, header + 16, kTreeHeaderSize - 16)) return "the header is cut short";
  // The two name fields start at bytes 16 and 80; only the first 31 bytes of a field are taken.
  for (int m = 0; m < 2; ++m) CopyName(t->names[m], kTextureNameSize, h.Sub(16 + m * kTreeNameField, 31));
  for (int l = 0; l < kTreeLevels; ++l) {
    const size_t at = 144 + size_t(l) * 16;
    t->mesh[l] = TreeMeshLevel{h.S32(at), h.S32(at + 4), h.S32(at + 8), h.S32(at + 12)};
    const size_t c = 192 + size_t(l) * 20;
    t->cards[l] = TreeCardLevel{h.S32(c), h.S32(c + 4), h.S32(c + 8), h.S32(c + 12), h.S32(c + 16)};
  }
  const uint64_t V = uint64_t(t->vertexCount), C = uint64_t(t->cardCount), I = uint64_t(t->indexCount);
  // The file size is compared before anything is allocated, so corrupt counts cannot ask for
  // memory the file could not fill.
  if (!Holds(f, V * sizeof(TreeVertex) + C * sizeof(TreeCardRecord) + I * 2))
    return "the file ends before its vertices, cards and indices";
  t->vertices.reset(NewArray<TreeVertex>(V));
  t->records.reset(NewArray<TreeCardRecord>(C));
  t->indices.reset(NewArray<uint16_t>(I));
  if ((V && !t->vertices) || (C && !t->records) || (I && !t->indices)) return "no memory";
  if (!ReadExact(f, t->vertices.get(), V * sizeof(TreeVertex)) ||
      !ReadExact(f, t->records.get(), C * sizeof(TreeCardRecord)) || !ReadExact(f, t->indices.get(), I * 2))
    return "a read failed";
  // The levels must lie inside the arrays, and their indices inside their
  // own vertices: the merge copies and rebases them.
  for (int l = 0; l < kTreeLevels; ++l) {
    // The range tests come before IndicesWithin, which relies on them. MergeTree later subtracts
    // FirstVertex from the indices of a level, so an index below it would give a wrong vertex
    // there.
    const TreeMeshLevel& m = t->mesh[l];
    if (!InRange(m.FirstVertex, m.VertexCount, t->vertexCount) ||
        !InRange(m.FirstIndex, int64_t(m.TriangleCount) * 3, t->indexCount))
      return "a mesh level lies outside the vertices or indices";
    if (!IndicesWithin(t->indices.get(), m.FirstIndex, int64_t(m.TriangleCount) * 3, m.FirstVertex,
                       m.VertexCount))
      return "a mesh level's triangle uses a vertex outside the level";
    const TreeCardLevel& c = t->cards[l];
    // Card levels are held to the card count, not the vertex count, because MergeTree reads a card
    // record for each corner it copies.
    if (!InRange(c.FirstVertex, c.VertexCount, t->cardCount) ||
        !InRange(c.FirstIndex, int64_t(c.GroupCount) * kCardIndexGroup, t->indexCount))
      return "a card level lies outside the cards or indices";
    if (!IndicesWithin(t->indices.get(), c.FirstIndex, int64_t(c.GroupCount) * kCardIndexGroup, c.FirstVertex,
                       c.VertexCount))
      return "a card level's triangle uses a corner outside the level";
  }
  return nullptr;
}

float Length3(const float* v) {
  return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// R: the farthest card (its centre plus the reach of its first corner
// across) or mesh vertex from the tree's origin.
float TreeRadius(const TreeFile& t) {
  float r = 0.0f;
  // Four corners make one card, so only every fourth vertex is visited.
  for (int32_t k = 0; k < t.cardCount; k += 4) {
    const float* corner = t.vertices[k].Position;
    // The corner's reach is measured in x and z alone: a centre 10 from the origin with a corner
    // at x = 3, z = 4 counts as 15.
    r = std::fmax(r, Length3(t.records[k].Centre) + std::sqrt(corner[0] * corner[0] + corner[2] * corner[2]));
  }
  for (int32_t k = t.cardCount; k < t.vertexCount; ++k) r = std::fmax(r, Length3(t.vertices[k].Position));
  // fmax passes over a NaN length, but an infinite one would stay in the result, so it is turned
  // into a radius of 0.
  return std::isfinite(r) ? r : 0.0f;
}

// Used both when a tree is deleted and after the merge. HasGeometry and a later release depend on
// the pointers being null afterwards.
void ReleaseTreeGeometry(TreeModel& t) {
  gfx::SafeRelease(t.Vertices);
  gfx::SafeRelease(t.Cards);
  gfx::SafeRelease(t.Indices);
}

// Also takes a tree that is only partly built, as LoadTreeModel passes one when a buffer fails.
// The table entry is left alone; the caller clears it.
void DeleteTree(TreeModel* t) {
  if (!t) return;
  ReleaseTreeGeometry(*t);
  for (MoxMaterial& m : t->Materials) ReleaseMaterialTextures(m);
  delete t->Collision;
  delete t;
}

// ---- ".trx" ------------------------------------------------------------------------------

struct TrxCounts {
  // The counts stand in the order in which the header holds them, and ReadTrxFile fills them
  // through a list of pointers in that same order.
  uint32_t vertices, meshTriangles, meshGroups, meshLevels, cards, cardTriangles, cardGroups, cardLevels,
      materials;
};

// Also takes an impostor whose load stopped midway. MaterialCount covers just the materials that
// were initialised, so the loop does not touch raw entries behind them.
void DeleteImpostor(TreeImpostor* t) {
  if (!t) return;
  gfx::SafeRelease(t->Vertices);
  gfx::SafeRelease(t->Cards);
  gfx::SafeRelease(t->Indices);
  for (int32_t i = 0; i < t->MaterialCount; ++i) ReleaseMaterialTextures(t->Materials[i]);
  delete[] t->Materials;
  delete[] t->MeshPart.Groups;
  delete[] t->CardPart.Groups;
  delete[] t->MeshPart.Levels;
  delete[] t->CardPart.Levels;
  delete t->Collision;
  delete t;
}

// The groups of one part inside its vertices, the index list and the
// materials.
const char* CheckGroups(const TrxGroup* groups, int32_t count, int64_t vertices, int64_t firstIndex,
                        int64_t indexEnd, int32_t materials) {
  // Run on card groups only after their first index has been moved into the common list, since the
  // bounds passed for them are positions in that list.
  for (int32_t g = 0; g < count; ++g) {
    const TrxGroup& r = groups[g];
    if (r.Material < 0 || r.Material >= materials) return "a group names a material the file does not have";
    if (!InRange(r.FirstVertex, r.VertexCount, vertices)) return "a group lies outside its vertices";
    // The lower bound keeps card groups out of the mesh triangles in front of them, whose indices
    // count vertices and not cards.
    if (r.FirstIndex < firstIndex || !InRange(r.FirstIndex, int64_t(r.TriangleCount) * 3, indexEnd))
      return "a group lies outside its triangles";
  }
  return nullptr;
}

const char* CheckLevels(const TrxLevel* levels, int32_t count, int32_t groups) {
  for (int32_t i = 0; i < count; ++i)
    if (int32_t(levels[i].FirstGroup) + levels[i].GroupCount > groups)
      return "a level names groups it does not have";
  return nullptr;
}

// The first level record that covers level `l`, or -1.
int32_t LevelChoice(const TrxLevel* levels, int32_t count, int l) {
  // EndLevel is exclusive: a record with FirstLevel 0 and EndLevel 2 covers levels 0 and 1. Where
  // records overlap, the earlier one wins.
  for (int32_t i = 0; i < count; ++i)
    if (levels[i].FirstLevel <= l && l < levels[i].EndLevel) return i;
  return -1;
}

// Reads an array that its owner must free. When the read fails, the memory stays in *out, so the
// impostor's own cleanup finds it; a count of zero gives null and success.
template <class T>
bool ReadArray(GameFile* f, uint32_t count, T** out) {
  *out = nullptr;
  if (count == 0) return true;
  *out = NewArray<T>(count);
  return *out && ReadExact(f, *out, uint64_t(count) * sizeof(T));
}

// Reads and checks an impostor file, prepares its levels and card directions and resolves its
// textures. Vertices, cards and indices go to the caller's temporary arrays, the rest into t. On
// failure the reason is returned and t is left partly filled, so the caller must pass it to
// DeleteImpostor.
const char* ReadTrxFile(GameFile* f, const char* path, const char* textureFolder, const TextureList* list,
                        TreeImpostor* t, std::unique_ptr<uint16_t[]>* indices,
                        std::unique_ptr<TrxVertex[]>* vertices, std::unique_ptr<TrxCard[]>* cards) {
  uint8_t header[kTrxHeaderSize];
  if (!ReadExact(f, header, sizeof header)) return "the header is cut short";
  const ByteReader h(header);
  if (h.U32(0) != kTrxMagic) return "the file is no impostor tree (magic)";
  if (h.U32(4) != kTrxVersion) return "the version is not 0x00010001";
  TrxCounts n;
  uint32_t* fields[] = {&n.vertices,      &n.meshTriangles, &n.meshGroups, &n.meshLevels, &n.cards,
                        &n.cardTriangles, &n.cardGroups,    &n.cardLevels, &n.materials};
  for (size_t i = 0; i < 9; ++i) *fields[i] = h.U32(8 + i * 4);
  // The counts are stored as int32_t further on, so larger values are refused before any
  // conversion.
  for (uint32_t* v : fields)
    if (*v > 0x7FFFFFFFu) return "a count is impossible";
  h.Floats(t->Centre, 44, 3);
  t->Radius = h.F32(56);
  // Written so that NaN, infinity and negative values are refused; a radius of zero is accepted.
  if (!std::isfinite(t->Radius) || t->Radius < 0.0f) return "the radius is no size";
  const uint64_t triangles = uint64_t(n.meshTriangles) + n.cardTriangles;
  // Sums are made in 64 bits, where counts below 2^31 cannot overflow. A triangle takes 6 bytes,
  // three indices of two bytes.
  const uint64_t bytes = uint64_t(n.vertices) * sizeof(TrxVertex) + triangles * 6 +
                         uint64_t(n.meshGroups + uint64_t(n.cardGroups)) * sizeof(TrxGroup) +
                         uint64_t(n.meshLevels + uint64_t(n.cardLevels)) * sizeof(TrxLevel) +
                         uint64_t(n.cards) * sizeof(TrxCard) + uint64_t(n.materials) * kTrxMaterialSize;
  if (!Holds(f, bytes)) return "the file ends before its records";
  // IndexCount is an int32_t, so the product is limited as well as the single counts.
  if (triangles * 3 > 0x7FFFFFFFu) return "a count is impossible";
  t->VertexCount = int32_t(n.vertices);
  t->CardCount = int32_t(n.cards);
  t->IndexCount = int32_t(triangles * 3);
  t->MeshPart.GroupCount = int32_t(n.meshGroups);
  t->CardPart.GroupCount = int32_t(n.cardGroups);
  t->MeshPart.LevelCount = int32_t(n.meshLevels);
  t->CardPart.LevelCount = int32_t(n.cardLevels);
  vertices->reset(NewArray<TrxVertex>(n.vertices));
  cards->reset(NewArray<TrxCard>(n.cards));
  indices->reset(NewArray<uint16_t>(triangles * 3));
  if ((n.vertices && !*vertices) || (n.cards && !*cards) || (triangles && !*indices)) return "no memory";
  const uint64_t meshIndices = uint64_t(n.meshTriangles) * 3;
  // The order of the reads is the order in the file: the whole mesh part, then the whole card
  // part, then the materials. The card indices are placed directly behind the mesh indices, so
  // that one index buffer serves both parts.
  if (!ReadExact(f, vertices->get(), uint64_t(n.vertices) * sizeof(TrxVertex)) ||
      !ReadExact(f, indices->get(), meshIndices * 2) || !ReadArray(f, n.meshGroups, &t->MeshPart.Groups) ||
      !ReadArray(f, n.meshLevels, &t->MeshPart.Levels) ||
      !ReadExact(f, cards->get(), uint64_t(n.cards) * sizeof(TrxCard)) ||
      !ReadExact(f, indices->get() + meshIndices, uint64_t(n.cardTriangles) * 6) ||
      !ReadArray(f, n.cardGroups, &t->CardPart.Groups) || !ReadArray(f, n.cardLevels, &t->CardPart.Levels))
    return "a read failed";
  // Card groups count their first index in the common list (summed in 64
  // bits: a first index near the top of its field would wrap).
  for (int32_t g = 0; g < t->CardPart.GroupCount; ++g) {
    // With 100 mesh triangles there are 300 mesh indices, and a card group that starts at 6 in the
    // file starts at 306 here.
    const int64_t first = int64_t(t->CardPart.Groups[g].FirstIndex) + int64_t(meshIndices);
    if (first > int64_t(triangles * 3)) return "a group lies outside its triangles";
    t->CardPart.Groups[g].FirstIndex = int32_t(first);
  }

  // Materials: the number from the file, the rest from the material file.
  if (n.materials > 0) {
    t->Materials = NewArray<MoxMaterial>(n.materials);
    if (!t->Materials) return "no memory";
  }
  for (uint32_t i = 0; i < n.materials; ++i) {
    uint8_t record[kTrxMaterialSize];
    if (!ReadExact(f, record, sizeof record)) return "a read failed";
    // Only the first four bytes of the 336-byte record are used; the others are read to move on to
    // the next record.
    InitMoxMaterial(&t->Materials[i], ByteReader(record).S32(0), textureFolder);
    // The count grows with each initialised material, so a failed read later in this loop leaves
    // DeleteImpostor with valid entries only.
    t->MaterialCount = int32_t(i + 1);
  }

  // Every reference inside the file's own arrays.
  for (uint64_t i = 0; i < meshIndices; ++i)
    if ((*indices)[i] >= n.vertices) return "a mesh triangle uses a vertex the file does not have";
  // Indices in the card part number the cards, starting from zero again, so they are held against
  // the card count.
  for (uint64_t i = meshIndices; i < triangles * 3; ++i)
    if ((*indices)[i] >= n.cards) return "a card triangle uses a card the file does not have";
  if (const char* why = CheckGroups(t->MeshPart.Groups, t->MeshPart.GroupCount, n.vertices, 0,
                                    int64_t(meshIndices), t->MaterialCount))
    return why;
  if (const char* why = CheckGroups(t->CardPart.Groups, t->CardPart.GroupCount, n.cards, int64_t(meshIndices),
                                    int64_t(triangles * 3), t->MaterialCount))
    return why;
  if (const char* why = CheckLevels(t->MeshPart.Levels, t->MeshPart.LevelCount, t->MeshPart.GroupCount))
    return why;
  if (const char* why = CheckLevels(t->CardPart.Levels, t->CardPart.LevelCount, t->CardPart.GroupCount))
    return why;

  // Levels: the record of each part, and the row each level draws.
  for (int l = 0; l < kTreeLevels; ++l) {
    t->MeshPart.Choice[l] = LevelChoice(t->MeshPart.Levels, t->MeshPart.LevelCount, l);
    t->CardPart.Choice[l] = LevelChoice(t->CardPart.Levels, t->CardPart.LevelCount, l);
    int32_t first = 0, meshGroups = 0, cardGroups = 0;
    TrxRowGroups(t->MeshPart, l, &first, &meshGroups);
    TrxRowGroups(t->CardPart, l, &first, &cardGroups);
    // A level that draws nothing gets -1. A level whose mesh and card records are both the same as
    // an earlier level's takes over that level's row: if levels 0 and 1 choose the same pair, both
    // use row 0.
    t->Rows[l] = meshGroups == 0 && cardGroups == 0 ? -1 : l;
    for (int k = 0; k < l && t->Rows[l] >= 0; ++k)
      if (t->Rows[k] >= 0 && t->MeshPart.Choice[k] == t->MeshPart.Choice[l] &&
          t->CardPart.Choice[k] == t->CardPart.Choice[l])
        t->Rows[l] = t->Rows[k];
  }

  // The cards' light falls as on a ball: each card's direction from the
  // middle of the crown, flattened.
  if (n.cards > 0) {
    float lo[3], hi[3];
    // The first card seeds the box, so the middle is that of the cards' extent and not the average
    // of their positions.
    for (int k = 0; k < 3; ++k) lo[k] = hi[k] = (*cards)[0].Position[k];
    for (uint32_t c = 1; c < n.cards; ++c)
      for (int k = 0; k < 3; ++k) {
        lo[k] = std::fmin(lo[k], (*cards)[c].Position[k]);
        hi[k] = std::fmax(hi[k], (*cards)[c].Position[k]);
      }
    for (uint32_t c = 0; c < n.cards; ++c) {
      TrxCard& card = (*cards)[c];
      float d[3];
      for (int k = 0; k < 3; ++k) d[k] = card.Position[k] - (lo[k] + hi[k]) * 0.5f;
      // Height counts for a quarter: an offset of (3, 16, 0) becomes (3, 4, 0) with length 5, and
      // the direction is (0.6, 0.8, 0).
      d[1] *= 0.25f;
      float l = Length3(d);
      // A card at the middle has almost no length; dividing by 1 leaves it a direction near zero
      // instead of dividing by zero. The negated test catches NaN too.
      if (!(l >= 1e-8f)) l = 1.0f;
      for (int k = 0; k < 3; ++k) card.Direction[k] = d[k] / l;
    }
  }

  // The material file has the tree file's path with the extension MTL.
  char mtl[260];
  if (!FormatPath(mtl, "%s", path) || !ReplaceExtension("MTL", mtl, sizeof mtl))
    return "the path is too long";
  // This must come before the textures are resolved, because it supplies the texture names that
  // the loop below looks up.
  if (t->MaterialCount > 0) ReadMtlFile(mtl, t->Materials, t->MaterialCount, false);
  // Material i searches only the materials before it in this file, whose textures are settled by
  // then.
  for (int32_t i = 0; i < t->MaterialCount; ++i)
    for (int j = 0; j < 3; ++j)
      t->Materials[i].Texture[j] =
          ResolveTexture(textureFolder, t->Materials[i].TexName[j], list, t->Materials, i);
  return nullptr;
}

// Opens "<objectFolder>\<fileName>"; its path and the textures' folder in
// `path` and `folder`. Null when a path is too long or there is no file.
GameFile* OpenVegetationFile(const char* fileName, const char* objectFolder, char (&path)[260],
                             char (&folder)[260]) {
  if (!FormatPath(path, "%s\\%s", objectFolder, fileName) ||
      !FormatPath(folder, "%s\\Textures", objectFolder))
    return nullptr;
  return OpenGameFile(path);
}

}  // namespace

// ---- Loading -----------------------------------------------------------------------------

int LoadTreeModel(const char* fileName, const char* objectFolder, const TextureList* textures) {
  // Returns the slot of the new tree, or -1. The table changes only at the very end, so a failed
  // load leaves it as it was.
  char path[260], folder[260];
  GameFile* f = OpenVegetationFile(fileName, objectFolder, path, folder);
  if (!f) return -1;
  TreeFile file;
  const char* why = ReadTreeFile(f, &file);
  CloseGameFile(f);
  if (why) {
    DebugLog("Tree %s: %s; the type has no tree\n", path, why);
    return -1;
  }
  {
    char label[300];
    std::snprintf(label, sizeof label, "Tree %s", path);
    FarValues far(label);
    for (int32_t k = 0; k < file.vertexCount; ++k)
      far.Check(file.vertices[k].Position, 3, "a vertex position");
    for (int32_t k = 0; k < file.cardCount; ++k) far.Check(file.records[k].Centre, 3, "a card centre");
  }
  const int slot = FreeSlot(TreeModelTable, TreeModelCount);
  if (slot < 0) {
    DebugLog("Tree %s: all %d tree slots are taken; the type has no tree\n", path, kTreeModelTableSize);
    return -1;
  }
  auto* tree = new (std::nothrow) TreeModel;
  if (!tree) return -1;
  for (int m = 0; m < 2; ++m) {
    InitMoxMaterial(&tree->Materials[m], m, folder);
    // A name leading out of the game folder leaves the material untextured.
    if (file.names[m][0] && AcceptGameTreeName(path, folder, file.names[m]))
      SetTextureName(tree->Materials[m].TexName[0], file.names[m]);
    tree->Materials[m].Texture[0] = ResolveTexture(folder, file.names[m], textures);
  }
  tree->VertexCount = file.vertexCount;
  tree->CardVertexCount = file.cardCount;
  tree->IndexCount = file.indexCount;
  // The levels are kept beside the buffers because the merge needs their ranges to copy and rebase
  // the geometry.
  std::memcpy(tree->MeshLevels, file.mesh, sizeof file.mesh);
  std::memcpy(tree->CardLevels, file.cards, sizeof file.cards);
  if (!MakeVertexBuffer(file.vertices.get(), uint32_t(file.vertexCount) * sizeof(TreeVertex),
                        &tree->Vertices) ||
      !MakeVertexBuffer(file.records.get(), uint32_t(file.cardCount) * sizeof(TreeCardRecord),
                        &tree->Cards) ||
      !MakeIndexBuffer(file.indices.get(), uint32_t(file.indexCount), &tree->Indices)) {
    DebugLog("Tree %s: its buffers cannot be made; the type has no tree\n", path);
    // The tree is not in the table yet, so it has to be deleted here with its textures and
    // whichever buffers were made.
    DeleteTree(tree);
    return -1;
  }
  // The radius is taken from the file's arrays, which are freed when this function returns. The
  // multiples are stored with it and later copied to the draw record.
  tree->Radius = TreeRadius(file);
  tree->Radius10 = tree->Radius * 10.0f;
  tree->Radius20 = tree->Radius * 20.0f;
  TreeModelTable[slot] = tree;
  // The count is one past the highest used slot, so filling a hole does not change it.
  if (slot >= TreeModelCount) TreeModelCount = slot + 1;
  return slot;
}

// Loads an impostor tree and returns its slot or -1. Failures after the allocation are collected
// in why, so one block further down reports them and deletes the partly built impostor.
int LoadTreeImpostor(const char* fileName, const char* objectFolder, const TextureList* textures) {
  char path[260], folder[260];
  GameFile* f = OpenVegetationFile(fileName, objectFolder, path, folder);
  if (!f) return -1;
  auto* impostor = new (std::nothrow) TreeImpostor;
  if (!impostor) {
    CloseGameFile(f);
    return -1;
  }
  std::unique_ptr<uint16_t[]> indices;
  std::unique_ptr<TrxVertex[]> vertices;
  std::unique_ptr<TrxCard[]> cards;
  const char* why = ReadTrxFile(f, path, folder, textures, impostor, &indices, &vertices, &cards);
  CloseGameFile(f);
  if (!why) {
    char label[300];
    std::snprintf(label, sizeof label, "Impostor tree %s", path);
    FarValues far(label);
    far.Check(impostor->Centre, 3, "the centre");
    far.Check(&impostor->Radius, 1, "the radius");
    for (int32_t k = 0; k < impostor->VertexCount; ++k)
      far.Check(vertices[k].Position, 3, "a vertex position");
    for (int32_t k = 0; k < impostor->CardCount; ++k) far.Check(cards[k].Position, 3, "a card position");
  }
  // A slot is looked for only when the file was good; the steps after it run only while why is
  // still null, so the first reason is the one reported.
  const int slot = why ? -1 : FreeSlot(TreeImpostorTable, TreeImpostorCount);
  if (!why && slot < 0) why = "all 64 impostor slots are taken";
  if (!why &&
      (!MakeVertexBuffer(vertices.get(), uint32_t(impostor->VertexCount) * sizeof(TrxVertex),
                         &impostor->Vertices) ||
       !MakeVertexBuffer(cards.get(), uint32_t(impostor->CardCount) * sizeof(TrxCard), &impostor->Cards) ||
       !MakeIndexBuffer(indices.get(), uint32_t(impostor->IndexCount), &impostor->Indices)))
    why = "its buffers cannot be made";
  if (why) {
    DebugLog("Impostor tree %s: %s; the type has no impostor\n", path, why);
    DeleteImpostor(impostor);
    return -1;
  }
  impostor->Size = 1.0f;
  TreeImpostorTable[slot] = impostor;
  if (slot >= TreeImpostorCount) TreeImpostorCount = slot + 1;
  return slot;
}

// ---- The merge -------------------------------------------------------------------------------

namespace {

// A slot of the shared texture table for a texture (a reference taken the
// first time), -1 for none or when the table is full.
int16_t VegetationTextureSlot(gfx::Texture* texture, bool* full) {
  if (!texture) return -1;
  // Trees that use the same texture share one slot, and the table takes just one reference for
  // them.
  for (int32_t i = 0; i < VegetationTextureCount; ++i)
    if (VegetationTextures[i] == texture) return int16_t(i);
  if (VegetationTextureCount >= kVegetationTextureSlots) {
    *full = true;
    return -1;
  }
  // The table holds its own reference, so a merged texture outlives the tree it came from until
  // FreeVegetationTextures gives it back.
  texture->AddRef();
  VegetationTextures[VegetationTextureCount] = texture;
  return int16_t(VegetationTextureCount++);
}

// A tree whose geometry went into an earlier merge has none to give.
bool HasGeometry(const TreeModel* t) {
  return t && (t->Vertices || t->Cards || t->Indices);
}

void ClearDrawRecords() {
  for (TreeDrawRecord& r : TreeDrawRecords) {
    r = TreeDrawRecord{};
    // -1 means no texture; 0 would name the first slot of the shared table.
    r.Textures[0] = r.Textures[1] = -1;
  }
}

// Locks a buffer for reading; null for a missing buffer or a failed lock.
template <class Buffer>
const void* ReadLock(Buffer* b) {
  void* p = nullptr;
  if (!b || FAILED(b->Lock(0, 0, &p, gfx::D3DLOCK_READONLY))) return nullptr;
  return p;
}

// Serves two purposes: as a set of sizes only the counts are filled, and as a target the counts
// start at zero and are the write positions in the four locked buffers.
struct MergeTarget {
  TreeVertex* meshVertices;
  TreeCardVertex* cardVertices;
  uint16_t* meshIndices;
  uint16_t* cardIndices;
  int32_t meshVertexCount = 0, cardVertexCount = 0, meshIndexCount = 0, cardIndexCount = 0;
};

// Appends one tree's levels to the shared buffers and notes in its draw record where they went.
// The counts in out move forward level by level, so the trees end up one behind the other in slot
// order.
void MergeTree(int slot, const TreeModel& tree, MergeTarget& out) {
  TreeDrawRecord& record = TreeDrawRecords[slot];
  const auto* vertices = static_cast<const TreeVertex*>(ReadLock(tree.Vertices));
  const auto* cards = static_cast<const TreeCardRecord*>(ReadLock(tree.Cards));
  const auto* indices = static_cast<const uint16_t*>(ReadLock(tree.Indices));
  for (int l = 0; l < kTreeLevels; ++l) {
    const TreeMeshLevel& m = tree.MeshLevels[l];
    // The record has to be written before the counts move on, because it stores them as the start
    // of this level.
    record.Mesh[l] = TreeDrawRange{out.meshVertexCount, m.VertexCount, out.meshIndexCount, m.TriangleCount};
    if (vertices && m.VertexCount > 0)
      std::memcpy(out.meshVertices + out.meshVertexCount, vertices + m.FirstVertex,
                  size_t(m.VertexCount) * sizeof(TreeVertex));
    // Indices are moved from the level's place in the tree to its place in the shared buffer: with
    // FirstVertex 40 and 1000 vertices already merged, index 45 becomes 1005.
    if (indices)
      for (int32_t i = 0; i < m.TriangleCount * 3; ++i)
        out.meshIndices[out.meshIndexCount + i] =
            uint16_t(indices[m.FirstIndex + i] - m.FirstVertex + out.meshVertexCount);
    out.meshVertexCount += m.VertexCount;
    out.meshIndexCount += m.TriangleCount * 3;

    const TreeCardLevel& c = tree.CardLevels[l];
    const int32_t cardIndices = c.GroupCount * kCardIndexGroup;
    // A group has 12 indices, so 5 groups give 60 indices and a triangle count of 20.
    record.Cards[l] = TreeDrawRange{out.cardVertexCount, c.VertexCount, out.cardIndexCount, cardIndices / 3};
    for (int32_t k = 0; k < c.VertexCount && vertices && cards; ++k) {
      // The corner and the card record with the same number are joined into one vertex, so a
      // single buffer carries both.
      TreeCardVertex& v = out.cardVertices[out.cardVertexCount + k];
      v.Corner = vertices[c.FirstVertex + k];
      v.Card = cards[c.FirstVertex + k];
    }
    if (indices)
      for (int32_t i = 0; i < cardIndices; ++i)
        out.cardIndices[out.cardIndexCount + i] =
            uint16_t(indices[c.FirstIndex + i] - c.FirstVertex + out.cardVertexCount);
    out.cardVertexCount += c.VertexCount;
    out.cardIndexCount += cardIndices;
  }
  // A pointer is set only where the lock succeeded, so each unlock here has its lock.
  if (vertices) tree.Vertices->Unlock();
  if (cards) tree.Cards->Unlock();
  if (indices) tree.Indices->Unlock();
  record.Radius = tree.Radius;
  record.Radius10 = tree.Radius10;
  record.Radius20 = tree.Radius20;
}

// The four shared buffers, locked; false (nothing kept) when one cannot be
// made.
bool CreateSharedBuffers(const MergeTarget& sizes, MergeTarget* locked) {
  VegetationBuffersRecord& b = VegetationBuffers;
  auto vb = [](uint32_t bytes, gfx::VertexBuffer** out) {
    // A size of zero counts as made and leaves the pointer null, as a set of trees without cards
    // would.
    return bytes == 0 || SUCCEEDED(DeviceD3D->CreateVertexBuffer(bytes, gfx::D3DUSAGE_WRITEONLY, 0,
                                                                 gfx::D3DPOOL_MANAGED, out));
  };
  auto ib = [](uint32_t count, gfx::IndexBuffer** out) {
    return count == 0 ||
           SUCCEEDED(DeviceD3D->CreateIndexBuffer(count * 2, gfx::D3DUSAGE_WRITEONLY, gfx::D3DFMT_INDEX16,
                                                  gfx::D3DPOOL_MANAGED, out));
  };
  // When one creation fails, the buffers made before it stay in VegetationBuffers; the caller
  // releases them with FreeVegetationTextures.
  if (!vb(uint32_t(sizes.meshVertexCount) * sizeof(TreeVertex), &b.MeshVertices) ||
      !vb(uint32_t(sizes.cardVertexCount) * sizeof(TreeCardVertex), &b.CardVertices) ||
      !ib(uint32_t(sizes.meshIndexCount), &b.MeshIndices) ||
      !ib(uint32_t(sizes.cardIndexCount), &b.CardIndices))
    return false;
  // The pointers start as null so that, after a failure, they tell which buffers were locked and
  // need unlocking.
  void* p[4] = {};
  bool ok = (!b.MeshVertices || SUCCEEDED(b.MeshVertices->Lock(0, 0, &p[0], 0))) &&
            (!b.CardVertices || SUCCEEDED(b.CardVertices->Lock(0, 0, &p[1], 0))) &&
            (!b.MeshIndices || SUCCEEDED(b.MeshIndices->Lock(0, 0, &p[2], 0))) &&
            (!b.CardIndices || SUCCEEDED(b.CardIndices->Lock(0, 0, &p[3], 0)));
  if (!ok) {
    if (p[0]) b.MeshVertices->Unlock();
    if (p[1]) b.CardVertices->Unlock();
    if (p[2]) b.MeshIndices->Unlock();
    if (p[3]) b.CardIndices->Unlock();
    return false;
  }
  *locked = MergeTarget{static_cast<TreeVertex*>(p[0]), static_cast<TreeCardVertex*>(p[1]),
                        static_cast<uint16_t*>(p[2]), static_cast<uint16_t*>(p[3])};
  return true;
}

}  // namespace

// Works in two passes over the tree table, one to add up the sizes and one to copy. Load the trees
// first: a further call frees the earlier merge, and trees that went into it have no geometry left
// to give.
void BuildVegetationBuffers() {
  FreeVegetationTextures();
  MergeTarget sizes;
  // The totals are 64-bit so that many large trees cannot overflow them before the limits are
  // tested.
  int64_t meshVertices = 0, cardVertices = 0, meshIndices = 0, cardIndices = 0;
  for (int32_t s = 0; s < TreeModelCount; ++s) {
    const TreeModel* t = TreeModelTable[s];
    if (!HasGeometry(t)) continue;
    for (int l = 0; l < kTreeLevels; ++l) {
      meshVertices += t->MeshLevels[l].VertexCount;
      cardVertices += t->CardLevels[l].VertexCount;
      meshIndices += int64_t(t->MeshLevels[l].TriangleCount) * 3;
      cardIndices += int64_t(t->CardLevels[l].GroupCount) * kCardIndexGroup;
    }
  }
  // The device is tested here because CreateSharedBuffers uses it without a test of its own.
  bool build = TreeModelCount > 0 && DeviceD3D;
  // Merged indices are stored in 16 bits, so the vertex total of a buffer has to stay within their
  // reach. Mesh and cards are counted apart because they have separate buffers.
  if (build && (meshVertices > kMaxVegetationVertices || cardVertices > kMaxVegetationVertices)) {
    DebugLog("Vegetation: %lld mesh and %lld card vertices are more than %d; no tree is drawn\n",
             (long long)meshVertices, (long long)cardVertices, kMaxVegetationVertices);
    build = false;
  }
  // Two bytes an index, in buffers the device sizes with 32 bits.
  if (build && (meshIndices > kMaxVegetationIndices || cardIndices > kMaxVegetationIndices)) {
    DebugLog("Vegetation: %lld mesh and %lld card indices are too many; no tree is drawn\n",
             (long long)meshIndices, (long long)cardIndices);
    build = false;
  }
  // The limits only bite when build is already false; they keep the conversion to int32_t in range
  // in that case.
  sizes.meshVertexCount = int32_t(std::min<int64_t>(meshVertices, kMaxVegetationVertices));
  sizes.cardVertexCount = int32_t(std::min<int64_t>(cardVertices, kMaxVegetationVertices));
  sizes.meshIndexCount = int32_t(std::min<int64_t>(meshIndices, kMaxVegetationIndices));
  sizes.cardIndexCount = int32_t(std::min<int64_t>(cardIndices, kMaxVegetationIndices));
  MergeTarget target;
  if (build && !CreateSharedBuffers(sizes, &target)) {
    DebugLog("Vegetation: the shared buffers cannot be made; no tree is drawn\n");
    // Releases whichever shared buffers were made before the failure.
    FreeVegetationTextures();
    build = false;
  }
  if (build) {
    bool full = false;
    for (int32_t s = 0; s < TreeModelCount; ++s) {
      const TreeModel* t = TreeModelTable[s];
      // The same test as in the counting pass; if the two differed, the copies could run past the
      // buffers sized from the first pass.
      if (!HasGeometry(t)) continue;
      MergeTree(s, *t, target);
      for (int m = 0; m < 2; ++m)
        TreeDrawRecords[s].Textures[m] = VegetationTextureSlot(t->Materials[m].Texture[0], &full);
    }
    if (full)
      DebugLog("Vegetation: more than %d tree textures; the trees past them have none\n",
               kVegetationTextureSlots);
    VegetationBuffersRecord& b = VegetationBuffers;
    // The buffers were left locked through the whole copy; one that was not needed is null and has
    // no lock to end.
    if (b.MeshVertices) b.MeshVertices->Unlock();
    if (b.CardVertices) b.CardVertices->Unlock();
    if (b.MeshIndices) b.MeshIndices->Unlock();
    if (b.CardIndices) b.CardIndices->Unlock();
    b.MeshVertexCount = target.meshVertexCount;
    b.CardVertexCount = target.cardVertexCount;
    b.MeshIndexCount = target.meshIndexCount;
    b.CardIndexCount = target.cardIndexCount;
  }
  // The trees' own geometry is not needed any more; their sizes, materials
  // and collision stay with their slots.
  for (int32_t s = 0; s < TreeModelCount; ++s)
    if (TreeModel* t = TreeModelTable[s]) ReleaseTreeGeometry(*t);
}

// ---- Release -------------------------------------------------------------------------------

void FreeTreeModel(int slot) {
  // Slots outside the table and empty ones are ignored. What a merge made from this tree is not
  // touched: its draw record and the shared buffers stay until FreeVegetationTextures runs.
  if (slot < 0 || slot >= kTreeModelTableSize || !TreeModelTable[slot]) return;
  DeleteTree(TreeModelTable[slot]);
  // The slot is cleared before the count shrinks over empty slots at the end. Trees in other slots
  // keep their numbers, so a hole in the middle remains until FreeSlot hands it out.
  TreeModelTable[slot] = nullptr;
  while (TreeModelCount > 0 && !TreeModelTable[TreeModelCount - 1]) --TreeModelCount;
}

void FreeTreeImpostor(int slot) {
  // Follows the same rules as FreeTreeModel, for the impostor table.
  if (slot < 0 || slot >= kTreeImpostorTableSize || !TreeImpostorTable[slot]) return;
  DeleteImpostor(TreeImpostorTable[slot]);
  TreeImpostorTable[slot] = nullptr;
  while (TreeImpostorCount > 0 && !TreeImpostorTable[TreeImpostorCount - 1]) --TreeImpostorCount;
}

// Undoes a merge, complete or failed, and is also its first step, so it has to work when nothing
// was built.
void FreeVegetationTextures() {
  VegetationBuffersRecord& b = VegetationBuffers;
  gfx::SafeRelease(b.MeshVertices);
  gfx::SafeRelease(b.CardVertices);
  gfx::SafeRelease(b.MeshIndices);
  gfx::SafeRelease(b.CardIndices);
  b = VegetationBuffersRecord{};
  // Gives back the one reference that VegetationTextureSlot took for each entry.
  for (int32_t i = 0; i < VegetationTextureCount; ++i) ReleaseTexture(VegetationTextures[i]);
  VegetationTextureCount = 0;
  // The draw records hold ranges and texture slots that no longer exist after the release, so they
  // are emptied with them.
  ClearDrawRecords();
}
