/*
 * Turns a MOX model file into a finished entry of the model table. LoadMox checks the header,
 * reserves a slot and lets Loader::Run do the rest; a failure there frees the slot again. Run
 * reads all blocks in file order, checks every index that later code relies on, then changes
 * vertices and materials in memory before copying them to device buffers. Several globals act as
 * hidden arguments of a load: the colour set, vinyl, private folder, pose variant and baking
 * settings must be in place before the call.
 */
#include "render/models/mox_loader.h"

#include <strings.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "frame/byte_reader.h"
#include "frame/debug_log.h"
#include "frame/game_file.h"
#include "frame/math3d.h"
#include "frame/sort.h"
#include "render/models/model_registry.h"
#include "render/models/mtl_reader.h"
#include "render/models/tree_table.h"
#include "render/renderer.h"
#include "render/textures.h"

int32_t ColourSetRequest = 0;
// Derived during each load from ColourSetRequest by clamping; a value written here from outside
// lasts until the next model gets that far.
int32_t ColourSet = 0;
bool RandomColourSets = false;
// When set, the given path is a base name: file _1 is the model itself, while _2 and _3 supply its
// two pose streams.
bool PoseVariantFiles = false;
// Above zero, the load replaces the vinyl carrier's texture with VinylName.
int32_t VinylCount = 0;
char VinylName[64] = {};
// Folder for texture names that begin with a vertical bar. Whether it is empty also decides which
// kind of name the vinyl gets.
char PrivateTextureFolder[260] = {};
// When set, the matrices of the top-level nodes are worked into their vertices at load.
bool BakeTopLevelNodes = true;

void ResetModelLoadSettings() {
  ColourSetRequest = ColourSet = VinylCount = 0;
  RandomColourSets = PoseVariantFiles = false;
  BakeTopLevelNodes = true;
  VinylName[0] = PrivateTextureFolder[0] = '\0';
}

namespace {

constexpr uint32_t kHeaderSize = 32;
constexpr uint32_t kVertexSize = kMoxVertexSize;
constexpr uint32_t kMaterialRecordSize = kMoxMaterialRecordSize;
constexpr uint32_t kNodeRecordSize = kMoxNodeRecordSize;
constexpr uint32_t kMarkerRecordSize = 88;
constexpr uint32_t kPoseVertexSize = 24;
constexpr float kTwoPi = 6.2831855f;

static_assert(std::endian::native == std::endian::little, "MOX records are read in place");

// What word 1 of the header says about the rest of the file.
struct MoxLayout {
  int32_t version = 0;
  bool index32 = false;
  uint32_t groupRecordSize = 24;
  bool nodeRecords = false;
  uint32_t vertices = 0, triangles = 0, groups = 0, materials = 0;
  int32_t nodes = 0;    // records in the file (0: one root is made)
  int32_t markers = 0;  // records in the file
  uint32_t IndexSize() const { return index32 ? 4 : 2; }
};

// The upper half of word 1 is the version and bit 0 the index width. 0x02020001 means version
// 0x202 with 32-bit indices, 24-byte groups and possible markers. An upper half of 1 is the old
// form, treated as 0x100 with 12-byte groups.
MoxLayout DecodeHeader(const uint32_t* w) {
  MoxLayout l;
  l.vertices = w[2];
  l.triangles = w[3];
  l.groups = w[4];
  l.materials = w[5];
  if ((w[1] >> 16) == 1) {
    l.version = 0x100;  // old form: 16-bit indices, one root, no markers
  } else {
    l.version = int16_t(uint16_t(w[1] >> 16));
    l.index32 = (w[1] & 1) != 0;
    // The count is read as signed, so a negative one means no node records, just like zero.
    l.nodeRecords = int32_t(w[6]) >= 1;
    l.nodes = l.nodeRecords ? int32_t(w[6]) : 0;
    if (l.version >= 0x202 && int32_t(w[7]) > 0) l.markers = int32_t(w[7]);
  }
  l.groupRecordSize = l.version >= 0x200 ? 24 : 12;
  return l;
}

// Bytes the header promises after itself.
uint64_t BodySize(const MoxLayout& l) {
  // Widening before multiplying keeps huge counts from wrapping to a small size that would pass
  // the length check: 0x60000000 triangles with 32-bit indices need 0x480000000 bytes, more than
  // 32 bits hold.
  return uint64_t(l.vertices) * kVertexSize + uint64_t(l.triangles) * 3 * l.IndexSize() +
         uint64_t(l.groups) * l.groupRecordSize + uint64_t(l.materials) * kMaterialRecordSize +
         uint64_t(l.nodes) * kNodeRecordSize + uint64_t(l.markers) * kMarkerRecordSize;
}

template <class T>
std::unique_ptr<T[]> Allocate(size_t count) {
  // Elements start zeroed or with their defaults. A count of zero still allocates one element, so
  // a null result can mean nothing but lack of memory.
  return std::unique_ptr<T[]>(new (std::nothrow) T[count ? count : 1]());
}

// A float-to-int conversion that is defined for every input: truncation
// toward zero, saturating at the 32-bit range, NaN gives 0.
int32_t TruncateSaturating(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return int32_t(-2147483647 - 1);
  return int32_t(v);
}

void Identity4(float* m) {
  std::memset(m, 0, 16 * sizeof(float));
  m[0] = m[5] = m[10] = m[15] = 1.0f;
}

// The point is a row vector, so the translation sits in elements 12 to 14.
void TransformPoint(const float* m, float* p) {
  float x = p[0], y = p[1], z = p[2];
  p[0] = x * m[0] + y * m[4] + z * m[8] + m[12];
  p[1] = x * m[1] + y * m[5] + z * m[9] + m[13];
  p[2] = x * m[2] + y * m[6] + z * m[10] + m[14];
}

void TransformNormal(const float* m, float* n) {
  float x = n[0], y = n[1], z = n[2];
  n[0] = x * m[0] + y * m[4] + z * m[8];
  n[1] = x * m[1] + y * m[5] + z * m[9];
  n[2] = x * m[2] + y * m[6] + z * m[10];
}

// Negative links all mean "none".
int16_t Link(int16_t v) {
  return v < 0 ? int16_t(-1) : v;
}

// Stands in for the node records of files that have none: one unlinked node at the origin owning
// every group. The group count is narrowed to 16 bits, which is why Loader::Run refuses more than
// 32767 groups in this case.
void MakeRootNode(MoxNode* n, int32_t groupCount) {
  std::strcpy(n->Name, "Root");
  Identity4(n->Local);
  n->FirstMarker = n->Parent = n->FirstChild = n->SpareLink = n->NextSibling = -1;
  n->FirstGroup = 0;
  n->GroupCount = int16_t(groupCount);
  n->Floats[3] = 1.0f;
  for (int i = 0; i < 3; ++i) {
    n->Swing[2 * i] = 0.0f;
    n->Swing[2 * i + 1] = kTwoPi;
  }
  n->CollisionGroup = -1;
}

// The owner is returned separately because the marker lists are linked after all markers have been
// read.
void ParseMarker(const ByteReader& r, MoxMarker* m, int16_t* owner) {
  m->Kind = r.U32(0);
  m->Size = r.F32(4);
  m->Phase = r.F32(8);
  m->Duty = r.F32(12);
  m->Colour = r.U32(16);
  // A colour without alpha is taken as fully opaque: 0x00FF8000 becomes 0xFFFF8000.
  if ((m->Colour >> 24) == 0) m->Colour |= 0xFF000000u;
  m->Enable = r.S16(20);
  *owner = r.S16(22);
  r.Floats(m->Matrix, 24, 16);
  m->Position[0] = m->Matrix[12];
  m->Position[1] = m->Matrix[13];
  m->Position[2] = m->Matrix[14];
}

// ---- Checks of the file's indices ---------------------------------------------------
// Each returns null when the data is sound, else what is wrong (for the log).

const char* CheckGroups(const MoxModel& m) {
  for (int32_t i = 0; i < m.GroupCount; ++i) {
    const MoxGroup& g = m.Groups[i];
    // The unsigned comparison also catches negatives, as -1 turns into 4294967295.
    if (uint32_t(g.Material) >= uint32_t(m.MaterialCount)) return "a draw group names a missing material";
    // The sum is made in 64 bits, since a start of 2147483647 plus a count of 1 would overflow a
    // 32-bit one.
    if (g.FirstTriangle < 0 || g.TriangleCount < 0 ||
        int64_t(g.FirstTriangle) + g.TriangleCount > m.TriangleCount)
      return "a draw group's triangles lie outside the index list";
    // LastVertex is inclusive, so a group spans at least one vertex and a model without vertices
    // can have no groups.
    if (g.FirstVertex < 0 || g.FirstVertex > g.LastVertex || g.LastVertex >= m.VertexCount)
      return "a draw group's vertex range lies outside the vertices";
  }
  return nullptr;
}

// Works on either index width, so the file's data is checked in place without first being widened.
template <class Index>
const char* CheckIndices(const Index* indices, uint64_t count, uint32_t vertexCount) {
  for (uint64_t i = 0; i < count; ++i)
    if (indices[i] >= vertexCount) return "a triangle index lies outside the vertices";
  return nullptr;
}

// Links in range; through the first-child and next-sibling links each node is
// reached at most once, there is no cycle, and children nest at most
// kMaxNodeDepth deep.
const char* CheckNodes(const MoxModel& m) {
  const int32_t n = m.NodeCount;
  for (int32_t i = 0; i < n; ++i) {
    const MoxNode& node = m.Nodes[i];
    // Negative links were already turned into -1 by the parser, which leaves the upper bound to
    // test.
    if (node.Parent >= n || node.FirstChild >= n || node.NextSibling >= n)
      return "a node link names a missing node";
    // Nodes without groups may carry any FirstGroup; code that walks groups must test GroupCount
    // first.
    if (node.GroupCount > 0 &&
        (node.FirstGroup < 0 || int32_t(node.FirstGroup) + node.GroupCount > m.GroupCount))
      return "a node's draw groups lie outside the group list";
  }
  // Marks nodes that some link points to. A second link to the same node is refused, because its
  // subtree would then be reached twice in one walk.
  std::vector<uint8_t> linked(size_t(n), 0);
  for (int32_t i = 0; i < n; ++i) {
    for (int16_t to : {m.Nodes[i].FirstChild, m.Nodes[i].NextSibling}) {
      if (to < 0) continue;
      if (linked[size_t(to)]) return "a node is linked twice in the hierarchy";
      linked[size_t(to)] = 1;
    }
  }
  // Walk from every node nothing links to; with each node linked at most
  // once, a node left unvisited sits on a cycle.
  std::vector<uint8_t> visited(size_t(n), 0);
  // An explicit stack takes the place of recursion, so a deeply nested file cannot exhaust the
  // call stack.
  struct Entry {
    int32_t node;
    int32_t depth;
  };
  std::vector<Entry> stack;
  for (int32_t root = 0; root < n; ++root) {
    if (linked[size_t(root)]) continue;
    stack.push_back({root, 1});
    while (!stack.empty()) {
      Entry e = stack.back();
      stack.pop_back();
      // This loop ends by itself: the walk starts at an unlinked node, and entering a cycle from
      // outside would need a second link to one of its nodes, which was refused above.
      for (int32_t i = e.node; i >= 0; i = m.Nodes[i].NextSibling) {
        visited[size_t(i)] = 1;
        int16_t child = m.Nodes[i].FirstChild;
        if (child >= 0) {
          // Starting nodes have depth 1 and siblings share a depth, so long sibling chains are
          // fine; just a further child level beyond the limit is refused.
          if (e.depth >= kMaxNodeDepth) return "the node hierarchy nests too deep";
          stack.push_back({child, e.depth + 1});
        }
      }
    }
  }
  // Two nodes that name each other as next sibling are both linked, so neither starts a walk and
  // both stay unvisited.
  for (int32_t i = 0; i < n; ++i)
    if (!visited[size_t(i)]) return "the node hierarchy has a cycle";
  return nullptr;
}

// ---- Texture loading -----------------------------------------------------------------

struct SortedName {
  const char* name;  // first member: the text CompareNamesNoCase compares
  int32_t index;
};

bool SameText(const char* a, const char* b) {
  return strcasecmp(a, b) == 0;
}

// The texture a loaded model or tree already has under this folder and name.
// `visited` lists the materials of the model being loaded that came before.
bool FindSharedTexture(const MoxModel* loading, const SortedName* visited, int32_t visitedCount,
                       const char* folder, const char* name, gfx::Texture** texture, bool* fromFirstSlot) {
  // A private name depends on PrivateTextureFolder, which may differ from one load to the next
  // while folder and name compare equal. Such textures are therefore shared within the loading
  // model alone.
  const bool privateName = name[0] == '|';
  auto match = [&](const MoxMaterial& c, int j) {
    // LoadMaterialTextures skips the first texture of a class 0 material, so an empty pointer
    // there does not mean the file failed.
    if (j == 0 && ShaderClass(c) == 0) return false;
    return SameText(c.TexFolder, folder) && SameText(c.TexName[j], name);
  };
  auto take = [&](const MoxMaterial& c, int j) {
    *texture = c.Texture[j];
    *fromFirstSlot = j == 0;
    // The match counts even when its texture is null: that file was tried before, and the caller
    // does not try it again.
    return true;
  };
  for (int32_t s = 0; s < ModelCount; ++s) {
    for (const MoxModel* model : {ModelTable[s], AltModelTable[s]}) {
      if (!model) continue;
      // The model being loaded already sits in the table, so the search meets it too. Its later
      // materials have no textures yet and must not be matched as failures.
      if (model == loading) {
        for (int32_t v = 0; v < visitedCount; ++v) {
          const MoxMaterial& c = model->Materials[visited[v].index];
          for (int j = 0; j < 3; ++j)
            if (match(c, j)) return take(c, j);
        }
      } else if (!privateName) {
        for (int32_t i = 0; i < model->MaterialCount; ++i)
          for (int j = 0; j < 3; ++j)
            if (match(model->Materials[i], j)) return take(model->Materials[i], j);
      }
    }
  }
  if (privateName) return false;
  // Trees offer their first texture alone, and just when it was really loaded.
  for (int32_t t = 0; t < TreeModelCount && t < kTreeModelTableSize; ++t) {
    if (!TreeModelTable[t]) continue;
    for (const MoxMaterial& c : TreeModelTable[t]->Materials)
      if (c.Texture[0] && SameText(c.TexFolder, folder) && SameText(c.TexName[0], name)) return take(c, 0);
  }
  return false;
}

gfx::Texture* LoadModelTextureFile(const char* folder, const char* name) {
  char path[260];
  const bool privateName = name[0] == '|';
  const char* base = privateName ? PrivateTextureFolder : folder;
  const char* rest = privateName || name[0] == '~' ? name + 1 : name;
  // Base and name come from model data, so they must be accepted before a path is built from them.
  if (!AcceptGameTreeName("A model's material", base, rest)) return nullptr;
  const int n = std::snprintf(path, sizeof path, "%s\\%s", base, rest);
  // snprintf returns the length it wanted to write, so a value of the buffer's size or more means
  // the path was cut.
  if (n < 0 || size_t(n) >= sizeof path || !ReplaceExtension("PTX", path, sizeof path)) {
    DebugLog("LoadMox: texture path for \"%s\" is too long\n", name);
    return nullptr;
  }
  return LoadPtx(path, nullptr);
}

// Goes through the materials ordered by first texture name. Each texture is first searched among
// those already loaded and read from disk only if no match is found.
void LoadMaterialTextures(MoxModel* model) {
  const int32_t count = model->MaterialCount;
  std::vector<SortedName> order;
  try {
    order.resize(size_t(count));
    for (int32_t i = 0; i < count; ++i) order[size_t(i)] = {model->Materials[i].TexName[0], i};
    // An empty vector may hold no array at all, and qsort must not see a null one.
    if (order.size() > 1) std::qsort(order.data(), order.size(), sizeof(SortedName), CompareNamesNoCase);
  } catch (const std::bad_alloc&) {
    // Without memory for the sorted list, the load goes on in file order. Textures are then shared
    // with other models but not among this model's own materials.
    order.clear();
  }
  for (int32_t k = 0; k < count; ++k) {
    int32_t index = order.empty() ? k : order[size_t(k)].index;
    MoxMaterial& m = model->Materials[index];
    if (SameText(m.TexName[0], "Shattglass.tga")) m.MaterialFlags |= kMaterialShatteredGlass;
    for (int s = 0; s < 3; ++s) {
      if (m.TexName[s][0] == '\0') continue;
      // Class 0 materials do without their first texture, while the other two are still loaded.
      if (s == 0 && ShaderClass(m) == 0) continue;
      gfx::Texture* shared = nullptr;
      bool fromFirstSlot = false;
      // Passing k limits the search within this model to materials that have been through this
      // loop.
      if (FindSharedTexture(model, order.empty() ? nullptr : order.data(), order.empty() ? 0 : k, m.TexFolder,
                            m.TexName[s], &shared, &fromFirstSlot)) {
        m.Texture[s] = shared;
        if (shared)
          shared->AddRef();
        else if (fromFirstSlot)
          m.Class[1] = 0;
        continue;
      }
      m.Texture[s] = LoadModelTextureFile(m.TexFolder, m.TexName[s]);
      if (!m.Texture[s] && s == 0) m.Class[1] = 0;  // drawn untextured
    }
  }
}

// Takes first textures from the caller's list in place of files. A material whose name is not in
// the list ends up untextured.
void TakeListTextures(MoxModel* model, const TextureList& list) {
  for (int32_t i = 0; i < model->MaterialCount; ++i) {
    MoxMaterial& m = model->Materials[i];
    if (m.TexName[0][0] == '\0' || ShaderClass(m) == 0) continue;
    // List names carry no extension, so the last four characters are cut: door.tga is compared as
    // door. Requiring equal length as well keeps it from matching an entry doors.
    size_t len = std::strlen(m.TexName[0]);
    size_t base = len >= 4 ? len - 4 : 0;
    bool hit = false;
    for (int32_t e = 0; e < list.Count && !hit; ++e) {
      if (std::strlen(list.Names[e]) == base && strncasecmp(list.Names[e], m.TexName[0], base) == 0) {
        m.Texture[0] = list.Textures[e];
        if (m.Texture[0]) m.Texture[0]->AddRef();
        hit = true;
      }
    }
    if (!hit) m.Class[1] = 0;
  }
}

void SubstituteVinyl(MoxModel* model) {
  // The first material with bit 0 of Class[3] set marks which texture the vinyl replaces.
  MoxMaterial* carrier = nullptr;
  for (int32_t i = 0; i < model->MaterialCount && !carrier; ++i)
    if (model->Materials[i].Class[3] & 1) carrier = &model->Materials[i];
  if (!carrier || ShaderClass(*carrier) == 0) return;
  size_t len = std::strlen(carrier->TexName[0]);
  // Demands a three-letter extension after at least one character, as in a.tga.
  if (len < 5 || carrier->TexName[0][len - 4] != '.') return;
  char replaced[kTextureNameSize];
  // The loop below overwrites the carrier's name too. Comparing with this copy lets materials
  // after the carrier still match the old name.
  std::memcpy(replaced, carrier->TexName[0], sizeof replaced);
  char vinyl[300];
  // For a vinyl called Flames the result is |Flames.TGA when there is a private folder, and
  // ~Vinyls\Flames.TGA otherwise; LoadModelTextureFile understands both prefixes.
  if (PrivateTextureFolder[0])
    std::snprintf(vinyl, sizeof vinyl, "|%s.TGA", VinylName);
  else
    std::snprintf(vinyl, sizeof vinyl, "~Vinyls\\%s.TGA", VinylName);
  for (int32_t i = 0; i < model->MaterialCount; ++i)
    if (SameText(model->Materials[i].TexName[0], replaced))
      SetTextureName(model->Materials[i].TexName[0], vinyl);
}

// ---- Geometry passes ------------------------------------------------------------------

template <class Fn>
void ForNodeVertices(MoxModel* model, const MoxNode& node, MoxVertex* vertices, Fn fn) {
  // Also covers nodes without groups, whose FirstGroup may hold anything.
  if (node.GroupCount <= 0 || node.FirstGroup < 0) return;
  for (int32_t g = node.FirstGroup; g < node.FirstGroup + node.GroupCount; ++g) {
    const MoxGroup& group = model->Groups[g];
    for (int32_t v = group.FirstVertex; v <= group.LastVertex; ++v) fn(vertices[v]);
  }
}

// Moves the matrices of node 0 and its siblings into their vertices and leaves them as identity,
// without changing where anything appears in the rest pose.
void BakeTopLevel(MoxModel* model, MoxVertex* vertices) {
  for (int32_t i = 0; i >= 0 && i < model->NodeCount; i = model->Nodes[i].NextSibling) {
    MoxNode& node = model->Nodes[i];
    ForNodeVertices(model, node, vertices, [&](MoxVertex& v) {
      TransformPoint(node.Local, v.Position);
      TransformNormal(node.Local, v.Normal);
    });
    // Direct children alone take over the matrix; deeper nodes inherit it through them.
    // Multiplying it into those as well would apply it twice.
    for (int32_t c = node.FirstChild; c > 0; c = model->Nodes[c].NextSibling) {
      float product[16];
      MulMatrix4(node.Local, model->Nodes[c].Local, product);  // the child's matrix applied first
      std::memcpy(model->Nodes[c].Local, product, sizeof product);
    }
    Identity4(node.Local);
  }
}

// Has to run after baking, so that boxes and radii describe the vertices as the node now holds
// them.
void ComputeNodeBounds(MoxModel* model, MoxVertex* vertices) {
  for (int32_t i = 0; i < model->NodeCount; ++i) {
    MoxNode& node = model->Nodes[i];
    int32_t largest = 0;
    // Lets the first vertex set both corners. Starting from zero instead would stretch every box
    // to the origin; a node without vertices keeps a zero box.
    bool any = false;
    float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    ForNodeVertices(model, node, vertices, [&](MoxVertex& v) {
      const float* p = v.Position;
      // The squared distance is cut to a whole number before the root is taken: (3, 4, 0.5) gives
      // 25.25, stored as 25, and so a radius of 5.
      int32_t sq = TruncateSaturating(double(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]));
      if (sq > largest) largest = sq;
      for (int k = 0; k < 3; ++k) {
        if (!any || p[k] < lo[k]) lo[k] = p[k];
        if (!any || p[k] > hi[k]) hi[k] = p[k];
      }
      any = true;
    });
    node.Floats[3] = std::sqrt(float(largest));
    std::memcpy(node.BoxMin, lo, sizeof lo);
    std::memcpy(node.BoxMax, hi, sizeof hi);
  }
}

// Tyre parts are known by the names of their first textures, so this works once the material file
// has been read.
bool IsTyreMaterial(const MoxMaterial& m) {
  return m.TexName[0][0] && ShaderClass(m) != 0 &&
         (SameText(m.TexName[0], "reifen_seite1.tga") || SameText(m.TexName[0], "profiel01.tga"));
}

// Reshapes a wheel to the wanted width and radii. The x axis is the axle, and radii are measured
// in the y-z plane. A first pass measures the tyre parts; a second scales all groups, so that the
// rim stays joined to the tyre.
void FitTyre(MoxModel* model, MoxVertex* vertices, const TyreFit& fit) {
  float largestR2 = 0.0f, minX = 0.0f, maxX = 0.0f;
  float smallestR2Pos = 100000.0f, smallestR2Neg = 100000.0f;
  bool any = false;
  for (int32_t g = 0; g < model->GroupCount; ++g) {
    const MoxGroup& group = model->Groups[g];
    if (!IsTyreMaterial(model->Materials[group.Material])) continue;
    for (int32_t i = group.FirstVertex; i <= group.LastVertex; ++i) {
      const float* p = vertices[i].Position;
      float r2 = p[1] * p[1] + p[2] * p[2];
      if (r2 > largestR2) largestR2 = r2;
      if (!any || p[0] < minX) minX = p[0];
      if (!any || p[0] > maxX) maxX = p[0];
      any = true;
      // The two sides of the wheel are measured separately, as their inner edges may have
      // different radii.
      float& smallest = p[0] >= 0.0f ? smallestR2Pos : smallestR2Neg;
      if (r2 < smallest) smallest = r2;
    }
  }
  const float width = maxX - minX, outer = std::sqrt(largestR2);
  const float innerPos = std::sqrt(smallestR2Pos), innerNeg = std::sqrt(smallestR2Neg);
  // A model without tyre parts has width 0 and is left as it is. Written as a negated test, it
  // also stops on NaN, which fails every comparison.
  if (!(width > 0.0f && outer > 0.0f && innerPos > 0.0f && innerNeg > 0.0f)) return;
  // The width applies to the whole wheel: a wanted 0.25 over a measured 0.2 stretches all x values
  // by 1.25.
  const float xScale = fit.Width / width;
  for (int32_t g = 0; g < model->GroupCount; ++g) {
    const MoxGroup& group = model->Groups[g];
    const bool tyre = IsTyreMaterial(model->Materials[group.Material]);
    for (int32_t i = group.FirstVertex; i <= group.LastVertex; ++i) {
      float* p = vertices[i].Position;
      p[0] *= xScale;
      const float inner = p[0] >= 0.0f ? innerPos : innerNeg;
      if (tyre) {
        float r = std::sqrt(p[1] * p[1] + p[2] * p[2]);
        if (r <= 0.0f) continue;  // on the axle: no direction to keep
        // A tyre whose inner and outer radius coincide has no depth to map;
        // its vertices go to the outer radius.
        float t = outer > inner ? (r - inner) / (outer - inner) : 1.0f;
        // Maps inner to rim radius and outer to outer radius, linearly between. With inner 0.3,
        // outer 0.5, rim 0.2 and new outer 0.32, a vertex at 0.4 has t 0.5 and a target of 0.26,
        // so y and z shrink by 0.65.
        float target = fit.RimRadius + (fit.OuterRadius - fit.RimRadius) * t;
        p[1] *= target / r;
        p[2] *= target / r;
      } else {
        // Everything else follows the inner edge: with the radii 0.3 and 0.2 a rim vertex shrinks
        // to two thirds.
        p[1] *= fit.RimRadius / inner;
        p[2] *= fit.RimRadius / inner;
      }
    }
  }
}

// Works the material's texture rotation, scale and offset into the first coordinate set, so it
// must come after the material file is read and before the vertices are uploaded.
void TransformTextureCoordinates(MoxModel* model, MoxVertex* vertices) {
  for (int32_t g = 0; g < model->GroupCount; ++g) {
    const MoxGroup& group = model->Groups[g];
    MoxMaterial& m = model->Materials[group.Material];
    // A scale of zero counts as not given; used as it stands, it would collapse the texture to a
    // single line or point.
    if (m.TexScale[0] == 0.0f) m.TexScale[0] = 1.0f;
    if (m.TexScale[1] == 0.0f) m.TexScale[1] = 1.0f;
    const float c = std::cos(m.TexAngle), s = std::sin(m.TexAngle);
    const float su = m.TexScale[0], sv = m.TexScale[1], ou = m.TexOffset[0], ov = m.TexOffset[1];
    if (c == 1.0f && s == 0.0f && su == 1.0f && sv == 1.0f && ou == 0.0f && ov == 0.0f) continue;
    for (int32_t i = group.FirstVertex; i <= group.LastVertex; ++i) {
      float* uv = vertices[i].Uv0;
      float u = uv[0], v = uv[1];
      // Rotation first, then scale, then offset. A quarter turn with scale 2 and no offset takes
      // (1, 0) to (0, -2).
      uv[0] = su * (c * u + s * v) + ou;
      uv[1] = sv * (c * v - s * u) + ov;
    }
  }
}

// ---- Pose variants -------------------------------------------------------------------

gfx::VertexBuffer* LoadPoseVariant(const char* base, int index, const MoxLayout& layout) {
  char name[260];
  int n = std::snprintf(name, sizeof name, "%s_%i.MOX", base, index);
  if (n < 0 || size_t(n) >= sizeof name) return nullptr;
  GameFile* f = OpenGameFile(name);
  if (!f) return nullptr;
  uint32_t w[8];
  // Vertex n of the variant must pair with vertex n of the model, because both streams are drawn
  // through the model's index buffer. The size test comes last, when the header is known to be
  // present and the subtraction cannot go below zero.
  if (ReadGameFile(f, w, kHeaderSize) != kHeaderSize || w[0] != kMoxMagic || w[2] != layout.vertices ||
      w[3] != layout.triangles || w[4] != layout.groups || w[5] != layout.materials ||
      uint64_t(layout.vertices) * kVertexSize > f->size - kHeaderSize) {
    DebugLog("LoadMox: pose variant %s does not match its model\n", name);
    CloseGameFile(f);
    return nullptr;
  }
  gfx::VertexBuffer* stream = nullptr;
  void* data = nullptr;
  // Each vertex takes 24 bytes, 12 for the position and 12 for the normal, matching the stride
  // with which DrawModel binds the stream.
  if (FAILED(DeviceD3D->CreateVertexBuffer(layout.vertices * kPoseVertexSize, 0, 0, gfx::D3DPOOL_MANAGED,
                                           &stream)) ||
      FAILED(stream->Lock(0, 0, &data, 0))) {
    gfx::SafeRelease(stream);
    CloseGameFile(f);
    return nullptr;
  }
  // Read in blocks into a small buffer: positions and normals of each vertex.
  constexpr uint32_t kBlock = 1024;
  MoxVertex block[kBlock];
  auto* out = static_cast<float*>(data);
  bool ok = true;
  // For 2500 vertices the blocks hold 1024, 1024 and 452. The vertices directly follow the header,
  // so no seeking is needed.
  for (uint32_t done = 0; done < layout.vertices && ok;) {
    uint32_t count = layout.vertices - done < kBlock ? layout.vertices - done : kBlock;
    ok = ReadGameFile(f, block, count * kVertexSize) == count * kVertexSize;
    for (uint32_t i = 0; ok && i < count; ++i, out += 6) {
      std::memcpy(out, block[i].Position, 12);
      std::memcpy(out + 3, block[i].Normal, 12);
    }
    done += count;
  }
  stream->Unlock();
  CloseGameFile(f);
  if (!ok) {
    DebugLog("LoadMox: pose variant %s is truncated\n", name);
    gfx::SafeRelease(stream);
  }
  return stream;
}

// ---- Slots ---------------------------------------------------------------------------------

int TakeSlot(MoxModel* model) {
  // Gaps are reused before the table grows: with five slots counted and slot 2 empty, the result
  // is 2.
  int slot = 0;
  while (slot < ModelCount && ModelTable[slot]) ++slot;
  if (slot == ModelCount) {
    // The table is full and nothing was stored, so the model still belongs to the caller.
    if (ModelCount >= kModelTableSize) return -1;
    ++ModelCount;
  }
  // The slot refers to the model before it is filled. From here on a failed load has to go through
  // FreeModel rather than delete the model directly.
  ModelTable[slot] = model;
  if (AltModelTable[slot]) {
    // A kickable variant stored for a slot that had no model of its own:
    // nothing else would ever release it.
    DebugLog("LoadMox: slot %d still held a kickable variant; released\n", slot);
    ReleaseMoxModel(AltModelTable[slot]);
    AltModelTable[slot] = nullptr;
  }
  return slot;
}

// The steps from the file's blocks to the finished model; false with `why`
// set on any failure (the caller frees the slot).
struct Loader {
  const char* fileName;
  const char* basePath;
  const char* textureFolder;
  bool keepVertexCopy;
  // Optional. When given, first textures come from this list and no texture files are read.
  const TextureList* textures;
  const TyreFit* tyreFit;
  MoxModel* model;
  const char* why = nullptr;

  bool Fail(const char* reason) {
    why = reason;
    return false;
  }

  // Reads the blocks of `f` and closes it (clearing `f`) before the MTL
  // file and the textures are read.
  bool Run(GameFile*& f, const MoxLayout& l);
};

// The order matters: indices are checked before they are used, vertices reach their final form
// before the upload, and the material file comes before everything that depends on blend kinds or
// texture names.
bool Loader::Run(GameFile*& f, const MoxLayout& l) {
  MoxModel& m = *model;
  if (uint64_t(f->size) - kHeaderSize < BodySize(l)) return Fail("the file is shorter than its counts say");
  // Marker links are 16-bit with -1 as the end, so 32767 markers are the most they can address.
  if (l.markers > 32767) return Fail("more markers than a node's list can link");
  if (!l.nodeRecords && l.groups > 32767) return Fail("more draw groups than the root node can own");

  // Counts are bounded by the file size now, so each fits 32 signed bits.
  m.VertexCount = int32_t(l.vertices);
  m.TriangleCount = int32_t(l.triangles);
  m.Index32 = l.index32;
  m.Groups = Allocate<MoxGroup>(l.groups);
  if (keepVertexCopy) m.VertexCopy = Allocate<MoxVertexCopy>(l.vertices);
  m.Materials = Allocate<MoxMaterial>(l.materials);
  m.Nodes = Allocate<MoxNode>(l.nodeRecords ? size_t(l.nodes) : 1);
  if (l.markers > 0) m.Markers = Allocate<MoxMarker>(size_t(l.markers));
  if (!m.Groups || (keepVertexCopy && !m.VertexCopy) || !m.Materials || !m.Nodes ||
      (l.markers > 0 && !m.Markers))
    return Fail("out of memory");
  // These counts are set once all arrays exist.
  m.GroupCount = int32_t(l.groups);
  m.MaterialCount = int32_t(l.materials);
  m.NodeCount = l.nodeRecords ? l.nodes : 1;
  m.MarkerCount = l.markers;

  // Vertices and indices go to temporary arrays, then into the buffers.
  const uint64_t indexBytes = uint64_t(l.triangles) * 3 * l.IndexSize();
  std::unique_ptr<MoxVertex[]> vertices(new (std::nothrow) MoxVertex[l.vertices ? l.vertices : 1]);
  std::unique_ptr<uint8_t[]> indices(new (std::nothrow) uint8_t[indexBytes ? indexBytes : 1]);
  if (!vertices || !indices) return Fail("out of memory");
  // The blocks follow one another as vertices, indices, groups, materials, nodes and markers. They
  // are read sequentially, so leaving one out would shift all that follow.
  if (!ReadMoxBlock(f, vertices.get(), uint64_t(l.vertices) * kVertexSize) ||
      !ReadMoxBlock(f, indices.get(), indexBytes))
    return Fail("the file is truncated");

  // Shared by the groups, materials, nodes and markers, so the material record must not become
  // smaller than any of the other three.
  uint8_t record[kMaterialRecordSize];
  for (int32_t i = 0; i < m.GroupCount; ++i) {
    if (ReadGameFile(f, record, l.groupRecordSize) != l.groupRecordSize) return Fail("the file is truncated");
    ParseMoxGroup(ByteReader(record, l.groupRecordSize), l.groupRecordSize == 24, &m.Groups[i]);
  }
  for (int32_t i = 0; i < m.MaterialCount; ++i) {
    if (ReadGameFile(f, record, kMaterialRecordSize) != kMaterialRecordSize)
      return Fail("the file is truncated");
    // Just the first word of the record is used; the material's other settings start as defaults
    // and are filled from the MTL file further down.
    InitMoxMaterial(&m.Materials[i], ByteReader(record).S32(0), textureFolder);
  }
  if (l.nodeRecords) {
    for (int32_t i = 0; i < m.NodeCount; ++i) {
      if (ReadGameFile(f, record, kNodeRecordSize) != kNodeRecordSize) return Fail("the file is truncated");
      ParseMoxNode(ByteReader(record, kNodeRecordSize), &m.Nodes[i]);
    }
  } else {
    MakeRootNode(&m.Nodes[0], m.GroupCount);
  }
  std::vector<int16_t> owners(size_t(m.MarkerCount));
  for (int32_t i = 0; i < m.MarkerCount; ++i) {
    if (ReadGameFile(f, record, kMarkerRecordSize) != kMarkerRecordSize) return Fail("the file is truncated");
    ParseMarker(ByteReader(record, kMarkerRecordSize), &m.Markers[i], &owners[size_t(i)]);
  }
  CloseGameFile(f);
  f = nullptr;
  // Each node's marker list in ascending order.
  for (int32_t i = m.MarkerCount - 1; i >= 0; --i) {
    // Going backwards and inserting at the front gives ascending lists: for markers 2, 5 and 7 of
    // one node, 7 goes in first and 2 ends up at the head.
    int16_t owner = owners[size_t(i)];
    if (owner >= 0 && owner < m.NodeCount) {
      m.Markers[i].NextMarker = m.Nodes[owner].FirstMarker;
      m.Nodes[owner].FirstMarker = int16_t(i);
    } else {
      // A marker with no valid owner stays in the model's array but belongs to no node's list.
      m.Markers[i].NextMarker = -1;
    }
  }

  // The file's indices are used to index arrays from here on.
  const char* problem = CheckGroups(m);
  if (!problem)
    problem = l.index32 ? CheckIndices(reinterpret_cast<const uint32_t*>(indices.get()),
                                       uint64_t(l.triangles) * 3, l.vertices)
                        : CheckIndices(reinterpret_cast<const uint16_t*>(indices.get()),
                                       uint64_t(l.triangles) * 3, l.vertices);
  if (!problem) problem = CheckNodes(m);
  if (problem) return Fail(problem);

  // Baking multiplies the children's matrices too, so it has to come before the rest-pose
  // transforms near the end.
  if (BakeTopLevelNodes) BakeTopLevel(&m, vertices.get());
  ComputeNodeBounds(&m, vertices.get());

  // Requests below 0 become 0, those from 15 upward become 6, and the values between are kept: -3
  // gives 0, 9 stays 9 and 20 gives 6.
  ColourSet = ColourSetRequest < 0 ? 0 : ColourSetRequest >= 15 ? 6 : ColourSetRequest;
  char mtlPath[260];
  std::snprintf(mtlPath, sizeof mtlPath, "%s", fileName);
  // A missing material file is no failure; the load goes on with a note in the log.
  if (ReplaceExtension("MTL", mtlPath, sizeof mtlPath) &&
      !ReadMtlFile(mtlPath, m.Materials.get(), m.MaterialCount, true) && m.MaterialCount > 0)
    DebugLog("LoadMox: material file %s not read; the materials keep their defaults\n", mtlPath);

  for (int32_t g = 0; g < m.GroupCount; ++g) {
    uint16_t& counter = IsOpaqueBlendKind(BlendKind(m.Materials[m.Groups[g].Material])) ? m.OpaqueGroups
                                                                                        : m.TransparentGroups;
    // The counter stops at 65535, because wrapping to 0 would make DrawModel treat the model as
    // having no groups of that kind.
    if (counter < 0xFFFF) ++counter;
  }

  // The vinyl has to replace the name before textures are loaded; afterwards the carrier would
  // already hold the old picture.
  if (VinylCount > 0) SubstituteVinyl(&m);
  if (textures)
    TakeListTextures(&m, *textures);
  else
    LoadMaterialTextures(&m);
  if (tyreFit) FitTyre(&m, vertices.get(), *tyreFit);
  TransformTextureCoordinates(&m, vertices.get());

  if (!DeviceD3D) return Fail("there is no device");
  // The buffers are filled after all changes to vertices in memory, so tyre shape and texture
  // transforms cost nothing when drawing.
  m.VertexDataSize = l.vertices * kVertexSize;
  if (FAILED(DeviceD3D->CreateVertexBuffer(m.VertexDataSize, 0, 0, gfx::D3DPOOL_MANAGED, &m.VertexBuffer)))
    return Fail("the vertex buffer could not be made");
  if (FAILED(DeviceD3D->CreateIndexBuffer(uint32_t(indexBytes), 0,
                                          l.index32 ? gfx::D3DFMT_INDEX32 : gfx::D3DFMT_INDEX16,
                                          gfx::D3DPOOL_MANAGED, &m.IndexBuffer)))
    return Fail("the index buffer could not be made");
  if (FAILED(m.VertexBuffer->Lock(0, 0, &m.VertexLock, 0)))
    return Fail("the vertex buffer could not be locked");
  std::memcpy(m.VertexLock, vertices.get(), m.VertexDataSize);
  m.VertexBuffer->Unlock();
  m.VertexLock = nullptr;
  if (FAILED(m.IndexBuffer->Lock(0, 0, &m.IndexLock, 0))) return Fail("the index buffer could not be locked");
  std::memcpy(m.IndexLock, indices.get(), indexBytes);
  m.IndexBuffer->Unlock();
  m.IndexLock = nullptr;
  // The copy takes the positions after baking and tyre fitting, so it agrees with what is drawn.
  if (m.VertexCopy) {
    for (int32_t i = 0; i < m.VertexCount; ++i) {
      std::memcpy(m.VertexCopy[i].Position, vertices[i].Position, 12);
      std::memcpy(m.VertexCopy[i].Normal, vertices[i].Normal, 12);
    }
  }
  // The indices are finished with, but the vertices are needed once more for the box below.
  indices.reset();

  // The radius is a sphere about the model's origin. A further node reaches as far as its own
  // offset plus its radius: an offset of (3, 4, 0) and a radius of 2 give 7.
  m.Radius = NodeRadius(m.Nodes[0]);
  for (int32_t i = 1; i < m.NodeCount; ++i) {
    const float* t = m.Nodes[i].Local + 12;
    float r = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]) + NodeRadius(m.Nodes[i]);
    if (r > m.Radius) m.Radius = r;
  }

  if (PoseVariantFiles) {
    m.PoseStreams[0] = LoadPoseVariant(basePath, 2, l);
    m.PoseStreams[1] = LoadPoseVariant(basePath, 3, l);
    // Both streams are needed, since DrawModel picks either by the sign of the blend; with one
    // missing the model is drawn without variants.
    m.HasPoseVariants = m.PoseStreams[0] && m.PoseStreams[1];
  }

  float identity[16];
  Identity4(identity);
  // With an identity world matrix each node's World maps into model space, which is what the box
  // below needs.
  TransformNodeHierarchy(&m, identity, 0, nullptr);

  // Rest-pose box of the vertices the nodes own, in model space.
  bool any = false;
  for (int32_t i = 0; i < m.NodeCount; ++i) {
    const MoxNode& node = m.Nodes[i];
    if (node.FirstGroup < 0 || node.GroupCount <= 0) continue;
    // Takes one run from the first group's first vertex to the last group's last, so it relies on
    // a node's groups being in vertex order.
    int32_t first = m.Groups[node.FirstGroup].FirstVertex;
    int32_t last = m.Groups[node.FirstGroup + node.GroupCount - 1].LastVertex;
    for (int32_t v = first; v <= last; ++v) {
      float p[3] = {vertices[v].Position[0], vertices[v].Position[1], vertices[v].Position[2]};
      TransformPoint(node.World, p);
      for (int k = 0; k < 3; ++k) {
        if (!any || p[k] < m.BoxMin[k]) m.BoxMin[k] = p[k];
        if (!any || p[k] > m.BoxMax[k]) m.BoxMax[k] = p[k];
      }
      any = true;
    }
  }

  for (int32_t i = 0; i < m.NodeCount; ++i) {
    MoxNode& node = m.Nodes[i];
    // A node with groups of both kinds gets both flags.
    node.PassFlags = 0;
    if (node.FirstGroup < 0 || node.GroupCount <= 0) continue;
    for (int32_t g = node.FirstGroup; g < node.FirstGroup + node.GroupCount; ++g)
      node.PassFlags |=
          IsOpaqueBlendKind(BlendKind(m.Materials[m.Groups[g].Material])) ? kPassOpaque : kPassTransparent;
  }
  return true;
}

}  // namespace

void ParseMoxGroup(const ByteReader& r, bool wide, MoxGroup* g) {
  uint32_t w[6];
  // Both forms hold the same six fields in the same order, as 32-bit words or as 16-bit ones. The
  // short values are unsigned, so 0xFFFF becomes 65535 and not -1.
  for (int i = 0; i < 6; ++i) w[i] = wide ? r.U32(4 * size_t(i)) : r.U16(2 * size_t(i));
  g->Material = int32_t(w[0]);
  g->Spare = int32_t(w[1]);
  g->FirstTriangle = int32_t(w[2]);
  g->TriangleCount = int32_t(w[3]);
  g->FirstVertex = int32_t(w[4]);
  g->LastVertex = int32_t(w[5]);
}

void ParseMoxNode(const ByteReader& r, MoxNode* n) {
  r.Copy(n->Name, 0, 24);
  // A name that fills all 24 bytes loses its last character to the terminator.
  n->Name[23] = '\0';
  r.Floats(n->Local, 64, 16);
  // The marker list is not taken from the node record; Loader::Run builds it from the markers'
  // owners.
  n->FirstMarker = -1;
  n->Parent = Link(r.S16(128));
  n->FirstChild = Link(r.S16(130));
  n->SpareLink = r.S16(132);
  n->NextSibling = Link(r.S16(134));
  n->FirstGroup = r.S16(136);
  n->GroupCount = r.S16(138);
  r.Floats(n->Floats, 140, 4);
  r.Copy(n->Words, 156, 8);
  r.Floats(n->Swing, 164, 6);
  n->Flags = r.U32(188);
  n->CollisionGroup = -1;
}

// Returns the slot, or -1 with the table and file handle cleaned up. It does not reset the
// one-load settings, which LoadModel does for its callers.
int LoadMox(const char* path, const char* textureFolder, bool keepVertexCopy, const TextureList* textures,
            const TyreFit* tyreFit) {
  if (!path) return -1;
  char fileName[260];
  int n = PoseVariantFiles ? std::snprintf(fileName, sizeof fileName, "%s_%i.MOX", path, 1)
                           : std::snprintf(fileName, sizeof fileName, "%s", path);
  if (n < 0 || size_t(n) >= sizeof fileName) {
    DebugLog("LoadMox: the path %s is too long\n", path);
    return -1;
  }
  GameFile* f = OpenGameFile(fileName);
  if (!f) return -1;
  uint32_t header[8];
  if (ReadGameFile(f, header, kHeaderSize) != kHeaderSize || header[0] != kMoxMagic) {
    DebugLog("LoadMox: %s is not a model file\n", fileName);
    CloseGameFile(f);
    return -1;
  }
  MoxModel* model = new (std::nothrow) MoxModel;
  // Reserved after the header test, so a wrong file does not disturb the table.
  int slot = model ? TakeSlot(model) : -1;
  if (slot < 0) {
    DebugLog("LoadMox: no free model slot for %s\n", fileName);
    // No slot refers to the model yet, so deleting it directly is right here, unlike in the
    // failure case below.
    delete model;
    CloseGameFile(f);
    return -1;
  }
  Loader loader{fileName, path, textureFolder ? textureFolder : "", keepVertexCopy, textures, tyreFit, model};
  MoxLayout layout = DecodeHeader(header);
  bool ok = loader.Run(f, layout);
  // Run clears f once it has closed the file itself, so this closes it just when Run stopped
  // early.
  if (f) CloseGameFile(f);
  if (!ok) {
    DebugLog("LoadMox: %s not loaded: %s\n", fileName, loader.why);
    // Releases whatever Run had managed to create and lowers ModelCount again if the slot was the
    // last one.
    FreeModel(slot, false);
    return -1;
  }
  return slot;
}

bool ReadMoxBlock(GameFile* f, void* destination, uint64_t size) {
  auto* p = static_cast<uint8_t*>(destination);
  while (size > 0) {
    // Splits at 1 GiB, because the read size is 32-bit: 2.5 GiB are read as 1, 1 and 0.5. An empty
    // block succeeds without touching the file.
    const uint32_t piece = size > 0x40000000u ? 0x40000000u : uint32_t(size);
    if (ReadGameFile(f, p, piece) != piece) return false;
    p += piece;
    size -= piece;
  }
  return true;
}
