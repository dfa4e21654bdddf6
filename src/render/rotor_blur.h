#pragma once

#include "platform/gfx/gfx.h"

// The turning rotor of helicopters: after a race is loaded, every material
// whose first texture is "rotor.tga" draws a small render-target texture in
// its place, into which the loaded rotor texture is drawn each frame turned
// by the rotor angle. The texture lives in the default pool, so the
// lost-device path releases it before a reset and makes it again after.

// 128 x 128, three levels, A8R8G8B8 render target; null while not in use.
extern platform::gfx::Texture* RotorBlurTexture;
// The surfaces of its levels (room for four).
extern platform::gfx::Surface* RotorBlurLevels[4];
// The loaded "rotor.tga" of the first rotor material (one reference held).
extern platform::gfx::Texture* RotorSourceTexture;
// Radians in [0, 2 pi); 0 whenever the texture is made.
extern float RotorAngle;

// Makes the texture and gives it to every rotor material of the model
// table; without a rotor material (or a texture) the feature stays off.
// After a race load and after a device reset.
void CreateRotorBlurTexture();
// Turns the rotor by the frame time (10 radians a second) and draws the
// source texture into each level of the blur texture. Once per race or
// replay frame; nothing while the feature is off.
void DrawRotorBlurTexture();
// Gives the materials their rotor texture back and releases everything
// (before a device reset, at shutdown).
void ReleaseRotorBlurTexture();
// Releases the globals without touching the materials (race unload, end of
// a replay: the models go with them).
void RemoveRotorBlur();
