#pragma once

#include <cstdint>
#include <memory>

#include "platform/gfx/gfx.h"

namespace gfx = platform::gfx;

// The in-memory model: what LoadMox builds from a MOX file, its MTL file and
// its textures, kept in one slot of the global model table. The slot index is
// the model's handle everywhere else (registry, drawing, instance queue,
// rotor blur, collision binding).
//
// What the loader guarantees about a model in the table (so that drawing,
// node walks and the car code may index without checks):
// - every group's material index is below MaterialCount, its triangles lie
//   within TriangleCount and FirstVertex <= LastVertex < VertexCount;
// - every triangle index is below VertexCount;
// - a node's parent, first child and next sibling are -1 or below NodeCount;
//   a node with GroupCount > 0 has FirstGroup >= 0 and its groups below
//   GroupCount;
// - through the first-child and next-sibling links every node is reached at
//   most once (no cycles, no shared subtrees) and children nest at most
//   kMaxNodeDepth deep: walk sibling chains with a loop, recurse into
//   children;
// - a node's FirstMarker and a marker's NextMarker are -1 or below
//   MarkerCount.

class CollBase;  // a collision shape chain (physics); ModelHullTable holds them

constexpr int kModelTableSize = 4096;
constexpr int kMaxNodeDepth = 1024;

// Vertex of the file and of the vertex buffer (40 bytes).
struct MoxVertex {
  float Position[3];
  float Normal[3];
  float Uv0[2];
  float Uv1[2];
};
static_assert(sizeof(MoxVertex) == 40);

// One indexed triangle list drawn with one material.
struct MoxGroup {
  int32_t FirstTriangle;
  int32_t TriangleCount;
  int32_t FirstVertex;
  int32_t LastVertex;  // inclusive
  int32_t Material;    // index into the model's materials
  int32_t Spare;
};

// Blend kinds (class byte 3): 0 and 4 are the opaque kinds.
enum : uint8_t {
  kBlendOpaque = 0,
  kBlendAlpha = 1,
  kBlendPremultiplied = 2,
  kBlendAdditive = 3,
  kBlendAlphaTest = 4,
};
inline bool IsOpaqueBlendKind(uint8_t kind) {
  return kind == kBlendOpaque || kind == kBlendAlphaTest;
}

constexpr int kTextureNameSize = 32;    // 31 characters and a terminator
constexpr int kTextureFolderSize = 64;  // 63 characters and a terminator

struct MoxMaterial {
  int32_t Id;  // from the MOX file; the MTL file's "#" lines name it
  // 0x00RRGGBB
  uint32_t Ambient, Diffuse, Specular, Specular2, XDiffuse, XSpecular, Reflect2;
  // "MatClass": [0] not interpreted, [1] pixel-shader class 0..7 (0 untextured),
  // [2] blend kind, [3] flags (bit 0 vinyl carrier, bit 2 shows dirt and
  // scratches, bit 3 "Reflect" drives the Fresnel words).
  uint8_t Class[4];
  float Transparency;
  float TexOffset[2];
  float TexScale[2];
  float TexAngle;
  int16_t Alpha;           // percent of transparency
  int16_t SpecSize[3];     // 79, 10, 50 by default
  int16_t FallOff[2];      // 0, 0 by default
  int16_t Fresnel[3];      // 97, 50, 80 by default
  uint16_t MaterialFlags;  // bit 0: shattered glass ("Shattglass.tga")
  uint32_t Glow = 0;       // bits 16..23: a lamp's glow level, set by the car code
  // "TexFlags": [0] address modes (bits 0-1 u, bits 4-5 v).
  uint8_t TexFlags[4];
  char TexName[3][kTextureNameSize];
  gfx::Texture* Texture[3];  // one reference each, or null
  char TexFolder[kTextureFolderSize];
};
constexpr uint16_t kMaterialShatteredGlass = 1;
inline uint8_t ShaderClass(const MoxMaterial& m) {
  return m.Class[1];
}
inline uint8_t BlendKind(const MoxMaterial& m) {
  return m.Class[2];
}

struct MoxNode {
  char Name[24];
  float Local[16];  // relative to the parent, row vectors, translation in row 3
  int16_t FirstMarker;
  int16_t Parent;
  int16_t FirstChild;
  int16_t SpareLink;
  int16_t NextSibling;
  int16_t FirstGroup;
  int16_t GroupCount;
  uint16_t PassFlags;  // bit 0 transparent groups, bit 1 opaque groups
  float Floats[4];     // from the file; [3] is the bounding radius
  int16_t Words[4];    // from the file; [3] is the control kind
  float Swing[6];      // x from, x to, y from, y to, z from, z to (radians)
  uint32_t Flags;
  int32_t CollisionGroup;  // -1 until the collision binder sets it
  float WorldPosition[3];  // written by TransformNodeHierarchy and the drawing code
  float World[16];
  float BoxMin[3];  // the node's own vertices in its own frame
  float BoxMax[3];
  int32_t ValueShare;  // its share of the model's ObjValue
};
constexpr uint16_t kPassTransparent = 1;
constexpr uint16_t kPassOpaque = 2;
inline int16_t ControlKind(const MoxNode& n) {
  return n.Words[3];
}
inline float NodeRadius(const MoxNode& n) {
  return n.Floats[3];
}

// Marker kinds read by the effects.
enum : uint32_t {
  kMarkerSteadyGlow = 7,
  kMarkerBlinkingGlow = 8,
  kMarkerRotatingGlow = 9,
  kMarkerSmoke = 32,
};

struct MoxMarker {
  uint32_t Kind;
  float Size;
  float Phase;         // kind 9: start angle in degrees
  float Duty;          // lit part of a blink period
  uint32_t Colour;     // A8R8G8B8, alpha 0 read as 255
  int16_t Enable;      // negative: ignored by the glow code
  int16_t NextMarker;  // next marker of the same node, -1 ends the list
  float Matrix[16];    // row 2 direction, row 3 position, in the node's frame
  float Position[3];
};

// Position and normal, for the car's deformation code.
struct MoxVertexCopy {
  float Position[3];
  float Normal[3];
};

struct MoxModel {
  gfx::VertexBuffer* VertexBuffer = nullptr;  // managed, VertexCount MoxVertex records
  void* VertexLock = nullptr;                 // valid only inside a lock
  void* IndexLock = nullptr;
  gfx::VertexBuffer* DamageStream = nullptr;  // 4 bytes per vertex (LoadCarDamageTextures)
  gfx::Texture* DirtTexture = nullptr;
  gfx::Texture* ScratchTexture = nullptr;
  float DirtAmount = 0;                    // 0..1, kept by the car code
  uint8_t Scratched = 0;                   // scratch overlay on; takes part in the transparent pass
  gfx::VertexBuffer* PoseStreams[2] = {};  // 24 bytes per vertex: position, normal
  void* PoseLocks[2] = {};
  bool HasPoseVariants = false;
  uint8_t CockpitArms = 0;
  gfx::IndexBuffer* IndexBuffer = nullptr;  // managed, INDEX16 or INDEX32
  std::unique_ptr<MoxGroup[]> Groups;
  std::unique_ptr<MoxMaterial[]> Materials;
  std::unique_ptr<MoxNode[]> Nodes;
  std::unique_ptr<MoxMarker[]> Markers;         // null when MarkerCount is 0
  std::unique_ptr<MoxVertexCopy[]> VertexCopy;  // only when asked for
  bool Index32 = false;
  uint8_t Deformed = 0;
  bool HasDamageStream = false;
  uint16_t TransparentGroups = 0;  // groups of a blend kind other than 0 and 4
  uint16_t OpaqueGroups = 0;       // groups of kind 0 or 4
  int32_t Stage2Owner = -1;
  uint32_t VertexDataSize = 0;  // 40 * VertexCount
  int32_t GroupCount = 0;
  int32_t VertexCount = 0;
  int32_t TriangleCount = 0;
  int32_t MaterialCount = 0;
  int32_t NodeCount = 0;
  int32_t MarkerCount = 0;
  float BoxMin[3] = {};  // model space, rest pose
  float BoxMax[3] = {};
  float Radius = 0;
  int32_t ObjValue = 0;
};

// ---- The model table -----------------------------------------------------------
// A slot is free when its ModelTable entry is null. ModelCount is one past
// the highest slot that may be in use.
extern MoxModel* ModelTable[kModelTableSize];
// The kickable variant of the model in the same slot.
extern MoxModel* AltModelTable[kModelTableSize];
// The collision hull of the slot, set by the owners after loading.
extern CollBase* ModelHullTable[kModelTableSize];
extern int32_t ModelCount;

// The model of a slot, or null for a negative, out-of-range or empty slot.
inline MoxModel* ModelAt(int32_t slot) {
  return slot >= 0 && slot < kModelTableSize ? ModelTable[slot] : nullptr;
}

// ---- Per-node controls and tunnel light (read by the drawing code) ------------
// One per node of a model, kept by the caller; only nodes whose control kind
// is not 0 read their record.
struct NodeControl {
  float Angles[3];  // rotation about x, y, z (radians)
  uint8_t Flags;    // bit 0 hides the node and its subtree; bit 1 rotates about x and z, y scaled
  uint8_t Spare[3];
};
constexpr uint8_t kNodeHidden = 1;
constexpr uint8_t kNodeScaleY = 2;

// The light of a tunnel lamp on a model, from the caller: DrawModel hands
// the three floats to the vertex programs (c30, w 0), which light the
// surfaces that face along them, i.e. the direction towards the lamp.
struct TunnelLight {
  float Position[3];
  uint32_t Colour;  // A8R8G8B8
};

// ---- Node transforms --------------------------------------------------------------
// Writes the world matrix and world position of node `node`, its subtree and
// its following siblings: World = L * parent (L applied first), L being the
// node's local matrix, turned first by the node's control angles when
// controls are given, the node's control kind is not 0 and an angle is not 0.
void TransformNodeHierarchy(MoxModel* model, const float* parent, int node, const NodeControl* controls);

// Releases everything the model holds (texture references, buffers, arrays)
// and deletes it. Null is ignored.
void ReleaseMoxModel(MoxModel* model);
