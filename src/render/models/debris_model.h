#pragma once

#include <cstdint>

#include "render/models/mox_model.h"

// The explosion debris model: every piece of a debris burst is one node of
// "stdstuff\truemmer.mox" (one material, at most 64 nodes), and a whole
// burst is one draw. At load each node's matrix becomes the piece's flight
// velocity (its offset) and spin (its rotation); when drawn, the vertex
// program places each vertex by the matrix of its piece, worked out here
// from the burst's age. The debris table is separate from the model table.

constexpr int kDebrisModelSlots = 64;
constexpr int kDebrisMaxPieces = 64;

// Vertex of the debris buffer (vertex declaration 8): the file's position,
// normal and first texture coordinates, the piece index in the first byte of
// `Piece`, four zero bytes.
struct DebrisVertex {
  float Position[3];
  float Normal[3];
  float Uv[2];
  uint32_t Piece;
  uint32_t Weights;
};
static_assert(sizeof(DebrisVertex) == 40);

struct DebrisModel {
  gfx::VertexBuffer* VertexBuffer = nullptr;
  gfx::IndexBuffer* IndexBuffer = nullptr;
  MoxMaterial Material{};  // holds one reference on each texture
  int32_t VertexCount = 0;
  int32_t TriangleCount = 0;
  int32_t PieceCount = 0;
  float PieceVelocity[kDebrisMaxPieces][3] = {};  // world units per second at scale 1
  float PieceSpin[kDebrisMaxPieces][3] = {};      // axis times radians per second
};

// Slots up to ModelDebrisCount may be in use (below it some may be free).
extern DebrisModel* ModelDebrisTable[kDebrisModelSlots];
extern int32_t ModelDebrisCount;

// Loads "stdstuff\truemmer.mox" and its material file into the first free
// slot; the slot, or -1 for a missing, rejected or damaged file (a version
// below 0x200, 32-bit indices, not exactly one material, no nodes or more
// than 64, ranges outside the file's own counts) or a full table.
int LoadDebrisModel();
// Releases slot `index`; a negative index or a free slot does nothing.
void FreeDebrisModel(int index);
// Draws one burst of debris model `index` between BeginModelDrawing and
// EndModelDrawing: orientation O (rows), centre, scale, age in seconds and
// fade 0..1. Nothing in the shadow view.
void DrawExplosionDebris(int index, const float* orientation, float x, float y, float z, float scale,
                         float age, float fade);

// The matrices of the pieces at age `t` (what DrawExplosionDebris sends to
// vertex registers 64 onward): three float4 rows per piece. Returns the
// number of rows written (3 x pieces).
int DebrisPieceMatrices(const DebrisModel& model, const float* orientation, float x, float y, float z,
                        float scale, float t, float* rows);
