#pragma once

#include <cstdint>

#include "platform/gfx/gfx.h"

// The sky dome: a sphere of radius 15360 around the camera, 13 rings of 17
// vertices (position, u, v) and 352 triangles, with one cloud picture per
// scenario load ("Clouds\hemispherical_%03d.TGA" of the scenario folder).
struct SkyDomeRecord {
  platform::gfx::VertexBuffer* vertices = nullptr;  // 20-byte vertices, XYZ | TEX1
  platform::gfx::IndexBuffer* indices = nullptr;    // 16-bit
  platform::gfx::Texture* clouds = nullptr;         // may be null
  int32_t vertexCount = 0;
  int32_t triangleCount = 0;
};
extern SkyDomeRecord SkyDome;

// Pictures 1 to 6: entries 0..4 are the candidates of the next pick, entry
// 5 the picture used last (so no picture comes twice in a row).
extern int32_t SkyCloudChoices[6];

constexpr int32_t kSkyDomeVertexCount = 13 * 17;
constexpr int32_t kSkyDomeTriangleCount = 352;
constexpr float kSkyDomeRadius = 15360.0f;

// Releases the previous dome, builds the buffers and loads a cloud picture
// of the loaded scenario (ScenarioName, ScenarioVariant); returns the cloud
// texture (null when it did not load; the dome is then drawn without one).
// Without buffers the dome is not drawn.
platform::gfx::Texture* BuildSkyDome();
// Releases the buffers and the cloud texture.
void ReleaseSkyDome();
// Draws the dome around the current view's camera, depth-tested and without
// depth writes, so everything drawn before or after it covers it. Nothing
// without the dome's buffers.
void DrawSkyDome();
