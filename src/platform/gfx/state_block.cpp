/*
 * Takes a snapshot of a device's pipeline state and plays it back later. CreateStateBlock makes a
 * block and fills it at once through Capture, which reads the device's fields directly; Apply
 * sends the stored values back through the device's public setters. Bound objects are kept as
 * counted references, so a texture or buffer in the snapshot outlives its unbinding from the
 * device.
 */
#include <cstring>

#include "platform/gfx/device.h"

namespace platform::gfx {

namespace {

// Takes the new reference before dropping the old one: if both are the same object and the slot
// holds its last reference, releasing first would destroy it. Either pointer may be null.
template <class T>
void Hold(T*& slot, T* object) {
  if (object) object->AddRef();
  if (slot) slot->Release();
  slot = object;
}

}  // namespace

StateBlock::StateBlock(Device* device) : device_(device) {
  device_->AddRef();
}

StateBlock::~StateBlock() {
  ReleaseObjects();
}

// T is spelled out because it cannot be deduced from nullptr. The slots end up null, so a second
// call does nothing.
void StateBlock::ReleaseObjects() {
  for (BaseTexture*& t : textures_) Hold<BaseTexture>(t, nullptr);
  for (Stream& s : streams_) Hold<VertexBuffer>(s.buffer, nullptr);
  Hold<IndexBuffer>(indices_, nullptr);
  Hold<VertexDeclaration>(declaration_, nullptr);
  Hold<VertexShader>(vertex_shader_, nullptr);
  Hold<PixelShader>(pixel_shader_, nullptr);
}

HRESULT StateBlock::Capture() {
  const Device& d = *device_;
  // The sizes come from the block's own arrays, so the device's arrays must keep the same types
  // and dimensions.
  std::memcpy(render_states_, d.render_states_, sizeof render_states_);
  std::memcpy(sampler_states_, d.sampler_states_, sizeof sampler_states_);
  std::memcpy(stage_states_, d.stage_states_, sizeof stage_states_);
  // Hold releases what the slot had before, so a repeated capture drops the earlier references;
  // the slots must be null before the first one.
  for (uint32_t i = 0; i < kMaxSamplers; ++i) Hold(textures_[i], d.textures_[i]);
  for (uint32_t i = 0; i < kMaxStreams; ++i) {
    Hold(streams_[i].buffer, d.streams_[i].buffer);
    streams_[i].offset = d.streams_[i].offset;
    streams_[i].stride = d.streams_[i].stride;
    streams_[i].frequency = d.streams_[i].frequency;
  }
  Hold(indices_, d.indices_);
  Hold(declaration_, d.declaration_);
  fvf_ = d.fvf_;
  Hold(vertex_shader_, d.vertex_shader_);
  Hold(pixel_shader_, d.pixel_shader_);
  std::memcpy(vs_float_, d.vs_float_, sizeof vs_float_);
  std::memcpy(ps_float_, d.ps_float_, sizeof ps_float_);
  std::memcpy(vs_bool_, d.vs_bool_, sizeof vs_bool_);
  std::memcpy(ps_bool_, d.ps_bool_, sizeof ps_bool_);
  world_ = d.world_, view_ = d.view_, projection_ = d.projection_;
  viewport_ = d.viewport_;
  scissor_ = d.scissor_;
  return D3D_OK;
}

HRESULT StateBlock::Apply() {
  Device& d = *device_;
  for (uint32_t s = 0; s < kRenderStateCount; ++s) d.SetRenderState(D3DRENDERSTATETYPE(s), render_states_[s]);
  for (uint32_t i = 0; i < kMaxSamplers; ++i) {
    // Direct3D 9 numbers its sampler states from 1, so slot 0 is copied by Capture but not sent.
    for (uint32_t t = 1; t < kSamplerStateCount; ++t)
      d.SetSamplerState(i, D3DSAMPLERSTATETYPE(t), sampler_states_[i][t]);
    d.SetTexture(i, textures_[i]);
  }
  for (uint32_t stage = 0; stage < kFixedFunctionStages; ++stage)
    for (uint32_t t = 0; t < kTextureStageStateCount; ++t)
      d.SetTextureStageState(stage, D3DTEXTURESTAGESTATETYPE(t), stage_states_[stage][t]);
  for (uint32_t i = 0; i < kMaxStreams; ++i) {
    d.SetStreamSource(i, streams_[i].buffer, streams_[i].offset, streams_[i].stride);
    d.SetStreamSourceFreq(i, streams_[i].frequency);
  }
  d.SetIndices(indices_);
  // The declaration and the FVF replace each other: the one that was set wins.
  if (declaration_)
    d.SetVertexDeclaration(declaration_);
  else
    d.SetFVF(fvf_);
  d.SetVertexShader(vertex_shader_);
  d.SetPixelShader(pixel_shader_);
  // The counts are in registers of four floats, not in single floats.
  d.SetVertexShaderConstantF(0, &vs_float_[0][0], kVertexFloatRegisters);
  d.SetPixelShaderConstantF(0, &ps_float_[0][0], kPixelFloatRegisters);
  d.SetVertexShaderConstantB(0, vs_bool_, kBoolRegisters);
  d.SetPixelShaderConstantB(0, ps_bool_, kBoolRegisters);
  d.SetTransform(D3DTS_WORLD, &world_);
  d.SetTransform(D3DTS_VIEW, &view_);
  d.SetTransform(D3DTS_PROJECTION, &projection_);
  d.SetViewport(&viewport_);
  d.SetScissorRect(&scissor_);
  return D3D_OK;
}

// Only D3DSBT_ALL is accepted. *block is cleared before the type is checked, so a refused type
// leaves the caller with null.
HRESULT Device::CreateStateBlock(D3DSTATEBLOCKTYPE type, StateBlock** block) {
  if (!block) return D3DERR_INVALIDCALL;
  *block = nullptr;
  if (type != D3DSBT_ALL) return D3DERR_INVALIDCALL;
  auto* b = new StateBlock(this);
  b->Capture();
  *block = b;
  return D3D_OK;
}

}  // namespace platform::gfx
