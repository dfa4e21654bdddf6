#pragma once

#include <cstdint>

#include "platform/gfx/gfx.h"

struct ViewRecord;

// The post-processing chain: every view of the race, overview and replay
// frames is drawn into the HDR scene target and then turned into the final
// picture in the view's rectangle of the back buffer: resolve of the
// multisampled scene, camera motion blur, bright pass and bloom pyramid,
// average luminance and per-view eye adaptation, Gaussian bloom blur, four
// diagonal light streaks, a halo ring and lens flares, and the final
// composite with exposure, tone compression and colour grading.
//
// Every pass draws a screen-filling quad with vertex declaration 26 and
// vertex shader 38; the pixel shaders are the rows below, each bound as the
// member of its pair that matches ShadowsFlag. The frame constants Exposure
// c20, BloomVal c21 and Compress c22 are set by the camera pass before the
// scene is drawn and kept by the chain.
//
// Each view slot (0 the whole screen, 1 to 4 the split-screen views) has its
// own pair of adaptation targets (2s and 2s + 1): a view's frame reads the
// value its previous frame wrote and writes the new one. A rebuilt set of
// post targets starts again from 0, which the adaptation program takes as
// "no history yet".

namespace gfx = platform::gfx;

constexpr int kPostViewSlots = 5;

// Pixel-shader rows of the chain.
enum PostShaderRow : int {
  kPsLuminanceDown = 63,   // 4 x 4 texels of a luminance level into one
  kPsLuminanceFirst = 64,  // mean log luminance of bloom level 0
  kPsMotionBlur = 67,
  kPsBloomDown = 73,  // bloom pyramid, one level down
  kPsBrightPass = 74,
  kPsComposite = 75,
  kPsGaussian = 76,
  kPsStreak = 77,
  kPsStreakCompose = 78,
  kPsFlares = 79,
  kPsFlareCopy = 80,
  kPsHalo = 81,
  kPsAdaptation = 83,
  kPsValue = 84,  // writes the constant c0
};

// Runs the chain for the current view into its rectangle of the back
// buffer. Nothing without a scene texture. A slot outside 0..4 uses slot 0.
void RunPostProcessing(int viewSlot);

// The three stages of the chain. `rect` is the view's viewport as
// (X, Y, X + Width, Y + Height) in pixels of the scene texture.
void ApplyMotionBlur(const gfx::RECT& rect);
void ApplyHdrBloom(int viewSlot);
void ComposeFinalImage(const gfx::RECT& rect, int viewSlot);

// ---- Constants of the passes (what the chain sends) --------------------------

// MotionVector c3 and ProjData c4 of the motion-blur passes for a view: the
// view's smoothed camera velocity in camera axes, scaled by a factor that
// saturates with speed (zero at or below a speed of 1e-6), with the near
// distance in w; the view's horizontal and negated vertical projection scale.
void MotionBlurConstants(const ViewRecord& view, float motionVector[4], float projData[4]);
// The view's projection scales (the perspective matrix's m11 and m22).
void ViewProjectionScales(const ViewRecord& view, float* scaleX, float* scaleY);
// gb1 c2 and gb2 c3 of the Gaussian blur: w(i) = exp(-0.05 i^2), i = 0..7,
// divided by w(0) + 2 (w(1) + ... + w(7)).
void GaussianBlurWeights(float weights[8]);
// Twelve streak weights exp(-falloff i), i = 0..11, divided by their sum
// (falloff 0.75 for the long first pass, 0.0625 for the second).
void StreakWeights(float falloff, float weights[12]);
// rad1..rad8 c1..c8 of the halo: sixteen offsets on a ring of 30 texels of a
// glare target of width x height, two per register.
void HaloOffsets(uint32_t width, uint32_t height, float offsets[32]);
