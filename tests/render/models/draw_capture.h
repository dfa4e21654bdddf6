#pragma once

// What the null device saw at each draw: shader and declaration rows of the
// shader tables, blend and depth states, bound textures and streams, and the
// constant registers that model drawing sets. A hook may change the device
// after a draw (to find out whether the next draw sends a state again).

#include <cstring>
#include <functional>
#include <vector>

#include "platform/gfx/null_device.h"
#include "render/renderer.h"
#include "render/shader_tables.h"

namespace model_fixture {

struct DrawSnapshot {
  int vs = -1, decl = -1, ps = -1, member = -1;  // table rows (-1: none or not a table object)
  gfx::DWORD fvf = 0;
  gfx::DWORD blend = 0, alphaTest = 0, src = 0, dest = 0, zwrite = 0, cull = 0;
  gfx::DWORD addressU[3] = {}, addressV[3] = {};
  const gfx::BaseTexture* textures[10] = {};
  const gfx::VertexBuffer* streams[3] = {};
  gfx::UINT strides[3] = {};
  const gfx::Surface* target = nullptr;
  gfx::D3DVIEWPORT9 viewport{};
  bool indexed = false;
  gfx::UINT start = 0, primitives = 0;
  gfx::UINT instances = 1;
  gfx::UINT frequencies[3] = {};  // stream frequencies
  float vc[48][4] = {};
  float vcInstance[3][4] = {};  // c64..66
  float pc[48][4] = {};
  gfx::DWORD alphaRef = 0;
};

inline int RowOf(const gfx::VertexShader* s) {
  for (int i = 0; i < kVertexShaderCount; ++i)
    if (s && VertexShaders[i] == s) return i;
  return -1;
}
inline int RowOf(const gfx::VertexDeclaration* d) {
  for (int i = 0; i < kVertexDeclCount; ++i)
    if (d && VertexDecls[i] == d) return i;
  return -1;
}

class DrawCapture {
 public:
  void Attach(gfx::NullDevice* device) {
    device_ = device;
    device->SetDrawObserver(
        [this](const gfx::NullDevice&, const gfx::NullDevice::DrawRecord& r) { Take(r); });
  }
  void Detach() {
    if (device_) device_->SetDrawObserver(nullptr);
    device_ = nullptr;
  }
  void Clear() { draws.clear(); }
  // The draws `fn` makes inside a scene of `device`.
  template <class Fn>
  std::vector<DrawSnapshot> During(gfx::NullDevice* device, Fn fn) {
    Clear();
    Attach(device);
    device->BeginScene();
    fn();
    device->EndScene();
    Detach();
    return draws;
  }

  std::vector<DrawSnapshot> draws;
  // Runs after each snapshot with its index.
  std::function<void(size_t)> afterDraw;

 private:
  void Take(const gfx::NullDevice::DrawRecord& r) {
    DrawSnapshot s;
    s.vs = RowOf(r.vertex_shader);
    s.decl = RowOf(r.declaration);
    for (int i = 0; i < kPixelShaderCount; ++i)
      for (int m = 0; m < 2; ++m)
        if (r.pixel_shader && PixelShaders[i][m] == r.pixel_shader) s.ps = i, s.member = m;
    s.fvf = r.fvf;
    device_->GetRenderState(gfx::D3DRS_ALPHABLENDENABLE, &s.blend);
    device_->GetRenderState(gfx::D3DRS_ALPHATESTENABLE, &s.alphaTest);
    device_->GetRenderState(gfx::D3DRS_SRCBLEND, &s.src);
    device_->GetRenderState(gfx::D3DRS_DESTBLEND, &s.dest);
    device_->GetRenderState(gfx::D3DRS_ZWRITEENABLE, &s.zwrite);
    device_->GetRenderState(gfx::D3DRS_CULLMODE, &s.cull);
    for (gfx::DWORD t = 0; t < 3; ++t) {
      device_->GetSamplerState(t, gfx::D3DSAMP_ADDRESSU, &s.addressU[t]);
      device_->GetSamplerState(t, gfx::D3DSAMP_ADDRESSV, &s.addressV[t]);
    }
    for (int t = 0; t < 10; ++t) s.textures[t] = r.textures[t];
    for (gfx::UINT i = 0; i < 3; ++i) {
      gfx::VertexBuffer* b = nullptr;
      gfx::UINT offset = 0;
      device_->GetStreamSource(i, &b, &offset, &s.strides[i]);
      s.streams[i] = b;
      if (b) b->Release();
    }
    s.target = r.target;
    device_->GetViewport(&s.viewport);
    s.indexed = r.indexed;
    s.start = r.start;
    s.primitives = r.primitives;
    device_->GetVertexShaderConstantF(0, &s.vc[0][0], 48);
    device_->GetVertexShaderConstantF(64, &s.vcInstance[0][0], 3);
    s.instances = r.instances;
    for (gfx::UINT i = 0; i < 3; ++i) device_->GetStreamSourceFreq(i, &s.frequencies[i]);
    device_->GetRenderState(gfx::D3DRS_ALPHAREF, &s.alphaRef);
    device_->GetPixelShaderConstantF(0, &s.pc[0][0], 48);
    draws.push_back(s);
    if (afterDraw) afterDraw(draws.size() - 1);
  }
  gfx::NullDevice* device_ = nullptr;
};

}  // namespace model_fixture
