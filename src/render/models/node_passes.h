#pragma once

#include <cstdint>

#include "render/models/mox_model.h"

// The walks over a model's node hierarchy that DrawModel runs: the colour
// pass (lit drawing of the material groups), the depth pass (the same
// geometry into a shadow view) and the overlay pass (dirt and scratches of
// damaged car bodies), with the per-node transforms and shader constants,
// the per-group material set-up and the ten material constants. The
// vegetation drawing uses the material constants, blend kinds and state
// caches for its trunk meshes too.
//
// Blend kinds (the material's blend class byte) and the states they send:
//   kind  ALPHABLEND  ALPHATEST  SRCBLEND  DESTBLEND    ZWRITE
//   0     off         off        ONE       ZERO         on     opaque
//   1     on          off        SRCALPHA  INVSRCALPHA  off    alpha-blended
//   2     on          off        ONE       INVSRCALPHA  off    premultiplied
//   3     on          off        SRCALPHA  ONE          off    additive
//   4     off         on         ONE       ZERO         on     alpha-tested
// Shader class c (0..7, 0 untextured) binds pixel-shader pair 48 + c; a
// group of class 8 or more is not drawn.

constexpr int kModelPixelShaderBase = 48;
constexpr int kModelShaderClasses = 8;

// Pixel registers c0..c9 from a material: DiffColor, AmbColor, SpecColor,
// MetalColor, ReflColor, XDiffuse, XSpecular (gamma-decoded colours, .w 0.5;
// c0.w the opacity, c6.w the material's glow level 0..1 from bits 16..23 of
// its glow word: a lit lamp shines in its own colour), SpecSize,
// FallOffLevel, FresnelLevel. Broken glass on a shattered-glass material is
// white with a grey ambient.
void BuildMaterialConstants(float* out /* 40 floats */, const MoxMaterial& material, bool glassBroken);

// Sends the states of a blend kind when it differs from the cached one
// (entering the additive kind clears the fog colour, leaving it restores
// it). Kinds outside 0..4 are drawn as kind 0.
void SetModelBlendKind(int kind);
// Address modes of stages 0 to 2 from a first texture flag byte (bits 0-1
// u, bits 4-5 v: 0 BORDER, 1 WRAP, 2 MIRROR, 3 CLAMP), when it differs from
// the cached one.
void SetModelAddressMode(uint8_t flags);
// The fog colour pixel c29 from the lighting parameters.
void SendFogColour();
// The ambient object constants pixel c10 (AmbObjL) and c11 (AmbObjH); sets AmbientSent.
void SendAmbientConstants();

// `pass` 0 draws the opaque kinds (0 and 4), 1 the others. `startGiven`
// makes `parent` the node's own world matrix and draws that node's subtree
// alone.
void DrawNodesColour(MoxModel* model, const float* parent, int node, int pass, const NodeControl* controls,
                     bool startGiven, bool autoAnimate, float fade, bool glassBroken);
void DrawNodesDepth(MoxModel* model, const float* parent, int node, int pass, const NodeControl* controls,
                    bool startGiven, bool autoAnimate);
// The overlay groups (materials with the dirt-and-scratch flag) at the world
// matrices the colour pass stored.
void DrawNodesOverlay(MoxModel* model, int node, const NodeControl* controls, bool startGiven);

// Draws group `g` of the bound model's buffers as one indexed triangle list
// and counts its triangles; returns them.
int DrawModelGroup(const MoxGroup& g);
