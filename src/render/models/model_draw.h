#pragma once

#include <cstdint>

#include "render/models/mox_model.h"

// Drawing loaded models in the current view: culling, the choice of vertex
// program and streams, the node passes (node_passes.h), the dirt and scratch
// overlay of car bodies and the glow sprites of the model's markers. The
// level renderer draws the scenario's objects and the queued instances
// through DrawModel; the car drawing, the rear-view mirror, the map screen
// and the race frame call it directly, between BeginModelDrawing and
// EndModelDrawing.
//
// Rotations handed to the drawing functions map a model-space column vector
// to world space: world = R * local * scale + position. The world matrix W
// of the row-vector pipeline has the columns of R, each times the scale, as
// rows 0 to 2 and the position as row 3.
//
// Between the bracket calls every draw assumes vertex shader 4 and vertex
// declaration 6 unless it binds others, and puts them back when it changed
// them. Render states are sent only when they differ from the cached ones
// (ModelStateCache). Main thread only.

// The render states model drawing last sent (-1: nothing known). Shared with
// the vegetation drawing, which keeps three entries of its own here.
struct ModelStateCacheRecord {
  int32_t BlendKind = -1;    // blend kind of the states on the device
  int32_t PixelClass = -1;   // shader class whose pixel shader is bound
  int32_t AddressMode = -1;  // first texture flag byte whose address modes are set
  int32_t Stage2Owner = -1;  // owner of the texture bound to stage 2
  int32_t VegIndex = -1;     // the vegetation drawing's
  float VegValue = 1.0f;
  uint8_t VegFlag = 0;
};
extern ModelStateCacheRecord ModelStateCache;
// Forgets every cached state (indices -1, the float 1, the byte 0). When the
// cache held the additive kind, the fog colour it had cleared is sent back
// first, so no later draw inherits a black fog.
void ResetModelStateCache();

// The ambient object constants (pixel c10, c11) are in the registers.
extern bool AmbientSent;

// Which groups DrawModel draws; set by the level renderer: 0 all (while
// terrain is drawn and outside the level passes), 1 only the opaque kinds,
// 2 only the transparent ones.
extern int32_t ModelDrawPass;

// Model drawing's state between draws back to where a run starts: every
// group drawn, the state cache forgotten (ResetModelStateCache), the ambient
// constants unsent, no flame model.
void ResetModelDrawState();

// Models farther from the camera than this are not drawn.
constexpr float kModelFarLimit = 15360.0f;

// W from a column-vector rotation, a scale and a position (16 floats).
void ModelWorldMatrix(const float* rotation, float scale, const float* position, float* out);

// Brackets the model draws of a view: per-view shader constants (camera,
// view-projection, sun direction, ambient object colours), vertex shader 4
// with declaration 6, alpha test reference, sampler states and the
// environment cube on sampler 9.
void BeginModelDrawing();
void EndModelDrawing();

// Draws the model of `slot` (its kickable variant when `kickable` is set
// and one exists). `startNode` >= 0 draws that node's subtree alone, W
// then being that node's world matrix; negative draws the whole model.
// `light` (or null) lights it in tunnels; `controls` (or null) is one record
// per node. `lampMode` 1..3 adds the marker glows to that glow list (below
// 1: none). `autoAnimate` swings the nodes through their swing ranges. A
// fade below 1 blends the model out; `glassBroken` shows shattered glass.
void DrawModel(int slot, const float* rotation, float x, float y, float z, float scale, float poseBlend,
               const TunnelLight* light, const NodeControl* controls, int startNode, int lampMode,
               bool autoAnimate, float fade, bool glassBroken, bool kickable);
// DrawModel of the whole model with no node controls and no broken glass.
void DrawModelSimple(int slot, bool autoAnimate, const float* position, float scale, const float* rotation,
                     float poseBlend, const TunnelLight* light, int lampMode, float fade);

// One-frame glow sprites (list `lampMode`) for the steady, blinking and
// rotating glow markers of the slot's model.
void QueueMarkerGlows(int slot, const float* rotation, const float* position, float scale, int lampMode);

// The world transforms of every node of the slot's model (or of its
// kickable variant) for the pose, without drawing.
void SetNodeTransform(int slot, const float* rotation, float scale, const float* position,
                      const NodeControl* controls, bool kickable);
