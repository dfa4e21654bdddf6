/*
 * Copies a device's state into a plain struct and compares two such copies, stopping at the first
 * mismatch. A caller takes one reading before the code under test and one after it, on the same
 * device, and expects an empty string from the comparison. Bound objects are kept as bare
 * addresses with no reference held, so they serve to tell one object from another and must not be
 * dereferenced. The checks run in a fixed order, so when several states differ only the earliest
 * in that order is named.
 */
#pragma once

// Every state of a graphics device as its Get* calls read it, and the first
// difference between two such readings: for code that must leave the device
// as it found it.

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/gfx/device.h"

namespace testsupport {

namespace gfx = platform::gfx;

// Every member starts zeroed or null, so a getter that fails without writing its output leaves the
// same value in both readings rather than stack garbage that would show up as a difference.
struct DeviceStateReading {
  gfx::DWORD render[gfx::kRenderStateCount] = {};
  gfx::DWORD sampler[gfx::kMaxSamplers][gfx::kSamplerStateCount] = {};
  gfx::DWORD stage[gfx::kFixedFunctionStages][gfx::kTextureStageStateCount] = {};
  const void* textures[gfx::kMaxSamplers] = {};
  const void* streams[gfx::kMaxStreams] = {};
  gfx::UINT offsets[gfx::kMaxStreams] = {}, strides[gfx::kMaxStreams] = {},
            frequencies[gfx::kMaxStreams] = {};
  const void* indices = nullptr;
  const void* declaration = nullptr;
  gfx::DWORD fvf = 0;
  const void* vertexShader = nullptr;
  const void* pixelShader = nullptr;
  float vsFloat[gfx::kVertexFloatRegisters][4] = {};
  float psFloat[gfx::kPixelFloatRegisters][4] = {};
  gfx::BOOL vsBool[gfx::kBoolRegisters] = {}, psBool[gfx::kBoolRegisters] = {};
  gfx::D3DMATRIX world{}, view{}, projection{};
  gfx::D3DVIEWPORT9 viewport{};
  gfx::RECT scissor{};
  const void* target = nullptr;
  const void* depth = nullptr;
};

// Reads the device (references taken by the Get* calls are dropped again).
inline DeviceStateReading ReadDeviceState(gfx::Device& d) {
  DeviceStateReading r;
  // Still hands back the pointer after the Release, as an address to compare; an empty slot skips
  // the call and gives null.
  auto take = [](auto* object) -> const void* {
    if (object) object->Release();
    return object;
  };
  for (gfx::DWORD s = 0; s < gfx::kRenderStateCount; ++s)
    d.GetRenderState(gfx::D3DRENDERSTATETYPE(s), &r.render[s]);
  for (gfx::DWORD i = 0; i < gfx::kMaxSamplers; ++i) {
    for (gfx::DWORD t = 0; t < gfx::kSamplerStateCount; ++t)
      d.GetSamplerState(i, gfx::D3DSAMPLERSTATETYPE(t), &r.sampler[i][t]);
    // Starts at null on each pass, so a getter that writes nothing cannot make take() release the
    // previous sampler's texture a second time.
    gfx::BaseTexture* texture = nullptr;
    d.GetTexture(i, &texture);
    r.textures[i] = take(texture);
  }
  for (gfx::DWORD s = 0; s < gfx::kFixedFunctionStages; ++s)
    for (gfx::DWORD t = 0; t < gfx::kTextureStageStateCount; ++t)
      d.GetTextureStageState(s, gfx::D3DTEXTURESTAGESTATETYPE(t), &r.stage[s][t]);
  for (gfx::UINT i = 0; i < gfx::kMaxStreams; ++i) {
    gfx::VertexBuffer* buffer = nullptr;
    d.GetStreamSource(i, &buffer, &r.offsets[i], &r.strides[i]);
    r.streams[i] = take(buffer);
    d.GetStreamSourceFreq(i, &r.frequencies[i]);
  }
  gfx::IndexBuffer* indices = nullptr;
  d.GetIndices(&indices);
  r.indices = take(indices);
  gfx::VertexDeclaration* declaration = nullptr;
  d.GetVertexDeclaration(&declaration);
  r.declaration = take(declaration);
  d.GetFVF(&r.fvf);
  gfx::VertexShader* vs = nullptr;
  d.GetVertexShader(&vs);
  r.vertexShader = take(vs);
  gfx::PixelShader* ps = nullptr;
  d.GetPixelShader(&ps);
  r.pixelShader = take(ps);
  // The count is in registers of four floats, not in floats, so one call fills the whole
  // two-dimensional array; the bool calls below use one BOOL per register.
  d.GetVertexShaderConstantF(0, &r.vsFloat[0][0], gfx::kVertexFloatRegisters);
  d.GetPixelShaderConstantF(0, &r.psFloat[0][0], gfx::kPixelFloatRegisters);
  d.GetVertexShaderConstantB(0, r.vsBool, gfx::kBoolRegisters);
  d.GetPixelShaderConstantB(0, r.psBool, gfx::kBoolRegisters);
  d.GetTransform(gfx::D3DTS_WORLD, &r.world);
  d.GetTransform(gfx::D3DTS_VIEW, &r.view);
  d.GetTransform(gfx::D3DTS_PROJECTION, &r.projection);
  d.GetViewport(&r.viewport);
  d.GetScissorRect(&r.scissor);
  gfx::Surface* target = nullptr;
  // A device may have no surface bound here, the depth buffer above all; the member then stays
  // null, and two readings without one compare equal.
  if (gfx::SUCCEEDED(d.GetRenderTarget(0, &target))) r.target = take(target);
  gfx::Surface* depth = nullptr;
  if (gfx::SUCCEEDED(d.GetDepthStencilSurface(&depth))) r.depth = take(depth);
  return r;
}

// The first state in which two readings differ ("" when none).
inline std::string FirstStateDifference(const DeviceStateReading& a, const DeviceStateReading& b) {
  // Large enough for the longest message: four 10-digit numbers and the 23 characters around them
  // in the sampler text make 63, plus the terminator.
  char what[96];
  for (gfx::DWORD s = 0; s < gfx::kRenderStateCount; ++s)
    if (a.render[s] != b.render[s]) {
      std::snprintf(what, sizeof what, "render state %u: %u then %u", s, a.render[s], b.render[s]);
      return what;
    }
  for (gfx::DWORD i = 0; i < gfx::kMaxSamplers; ++i)
    for (gfx::DWORD t = 0; t < gfx::kSamplerStateCount; ++t)
      if (a.sampler[i][t] != b.sampler[i][t]) {
        std::snprintf(what, sizeof what, "sampler %u state %u: %u then %u", i, t, a.sampler[i][t],
                      b.sampler[i][t]);
        return what;
      }
  // Compared by address, so another texture with identical contents still counts as a change.
  for (gfx::DWORD i = 0; i < gfx::kMaxSamplers; ++i)
    if (a.textures[i] != b.textures[i]) return "texture of sampler " + std::to_string(i);
  if (std::memcmp(a.stage, b.stage, sizeof a.stage) != 0) return "texture stage states";
  for (gfx::UINT i = 0; i < gfx::kMaxStreams; ++i)
    if (a.streams[i] != b.streams[i] || a.offsets[i] != b.offsets[i] || a.strides[i] != b.strides[i] ||
        a.frequencies[i] != b.frequencies[i])
      return "stream " + std::to_string(i);
  if (a.indices != b.indices) return "index buffer";
  // Both describe the vertex layout, so a change in either gives the same message.
  if (a.declaration != b.declaration || a.fvf != b.fvf) return "vertex input";
  if (a.vertexShader != b.vertexShader) return "vertex shader";
  if (a.pixelShader != b.pixelShader) return "pixel shader";
  // Compares the 16 bytes of a register, not float values: 0.0 and -0.0 differ, while a NaN with
  // unchanged bits matches itself. A change in register 5 reads "vertex constant c5".
  for (gfx::UINT i = 0; i < gfx::kVertexFloatRegisters; ++i)
    if (std::memcmp(a.vsFloat[i], b.vsFloat[i], 16) != 0) return "vertex constant c" + std::to_string(i);
  for (gfx::UINT i = 0; i < gfx::kPixelFloatRegisters; ++i)
    if (std::memcmp(a.psFloat[i], b.psFloat[i], 16) != 0) return "pixel constant c" + std::to_string(i);
  if (std::memcmp(a.vsBool, b.vsBool, sizeof a.vsBool) != 0) return "vertex bool constants";
  if (std::memcmp(a.psBool, b.psBool, sizeof a.psBool) != 0) return "pixel bool constants";
  if (std::memcmp(&a.world, &b.world, sizeof a.world) != 0 ||
      std::memcmp(&a.view, &b.view, sizeof a.view) != 0 ||
      std::memcmp(&a.projection, &b.projection, sizeof a.projection) != 0)
    return "transforms";
  if (std::memcmp(&a.viewport, &b.viewport, sizeof a.viewport) != 0) return "viewport";
  if (std::memcmp(&a.scissor, &b.scissor, sizeof a.scissor) != 0) return "scissor rectangle";
  if (a.target != b.target) return "render target 0";
  if (a.depth != b.depth) return "depth-stencil surface";
  return "";
}

}  // namespace testsupport
