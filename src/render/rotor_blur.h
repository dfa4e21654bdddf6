#pragma once

#include "platform/gfx/gfx.h"

// The helicopter rotor's render-target texture (128 x 128, three levels,
// A8R8G8B8, default pool); null while no loaded model has a rotor.
extern platform::gfx::Texture* RotorBlurTexture;

// Makes the texture after a race load or a device reset; it is kept only
// while a material uses it.
void CreateRotorBlurTexture();
// Gives the materials their rotor texture back and releases the texture.
void ReleaseRotorBlurTexture();
