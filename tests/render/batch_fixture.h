#pragma once

// The 2D batch on the null device: the renderer brought up, the batch's
// buffers made, view 0 with HUD metrics, and read-back of what the batch
// holds or drew.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "font_fixture.h"
#include "frame/debug_log.h"
#include "render/batch2d.h"
#include "render/draw2d.h"
#include "render/frame.h"
#include "render/shader_tables.h"
#include "render_fixture.h"
#include "state/status_scaling.h"
#include "state/views.h"

namespace batch_fixture {

using Triangle = std::array<Vertex2D, 3>;

class Batch2DTest : public render_fixture::RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    ASSERT_TRUE(Init());
    ASSERT_TRUE(Create2DBatchBuffers());
    ViewRecord& v = Views[0];
    v.ViewHud.ViewportWidth = 640;
    v.ViewHud.ViewportHeight = 480;
    v.ViewHud.UnitsWidth = 800;
    v.ViewHud.UnitsHeight = 600;
    CurrentView = &v;
    BeginSceneFrame();  // draws count only inside a scene
    Null()->ClearDraws();
    DeviceD3D->ResetStats();
    DebugLogSetCapture([this](std::string_view line) { log_ += std::string(line); });
  }
  void TearDown() override {
    DebugLogSetCapture(nullptr);
    Release2DBatchBuffers();
    Views[0].ViewHud = HUDList{};
    StatusScaling = StatusScalingRecord{};
    OverlayFade = 1.0f;
    OverlayAlpha = 0xFF000000u;
    ShadowsFlag = false;
    RendererTest::TearDown();
  }

  // The vertices written since the batch last drew (it is still locked).
  std::vector<Vertex2D> Pending() const {
    if (!Batch2D.locked) return {};
    return {Batch2D.vertices + Batch2D.vertexStart, Batch2D.vertices + Batch2D.vertexEnd};
  }
  std::vector<uint16_t> PendingIndices() const {
    if (!Batch2D.locked) return {};
    return {Batch2D.indices + Batch2D.indexStart, Batch2D.indices + Batch2D.indexEnd};
  }
  // The pending geometry as triangles.
  std::vector<Triangle> PendingTriangles() const {
    std::vector<Triangle> out;
    const std::vector<uint16_t> idx = PendingIndices();
    for (size_t k = 0; k + 2 < idx.size(); k += 3)
      out.push_back({Batch2D.vertices[idx[k]], Batch2D.vertices[idx[k + 1]], Batch2D.vertices[idx[k + 2]]});
    return out;
  }
  // The triangles of draw `n` of this frame, read back from the current pair.
  std::vector<Triangle> DrawnTriangles(size_t n) const {
    std::vector<Triangle> out;
    const auto& draws = Null()->draws();
    if (n >= draws.size() || Batch2D.locked) return out;
    void* v = nullptr;
    void* i = nullptr;
    Batch2D.vertexBuffers[0]->Lock(0, 0, &v, gfx::D3DLOCK_READONLY);
    Batch2D.indexBuffers[0]->Lock(0, 0, &i, gfx::D3DLOCK_READONLY);
    const auto* vs = static_cast<const Vertex2D*>(v);
    const auto* is = static_cast<const uint16_t*>(i);
    for (uint32_t t = 0; t < draws[n].primitives; ++t) {
      const uint16_t* tri = is + draws[n].start + 3 * t;
      out.push_back({vs[tri[0]], vs[tri[1]], vs[tri[2]]});
    }
    Batch2D.vertexBuffers[0]->Unlock();
    Batch2D.indexBuffers[0]->Unlock();
    return out;
  }

  std::string log_;
};

// Twice the signed area in screen space (y down, each vertex displaced by
// its pixel offset): positive when the triangle is clockwise on screen, as
// the default culling keeps it.
inline float ScreenWinding(const Triangle& t) {
  auto x = [&](int k) { return t[k].x + t[k].dx; };
  auto y = [&](int k) { return t[k].y + t[k].dy; };
  return (x(1) - x(0)) * (y(2) - y(0)) - (y(1) - y(0)) * (x(2) - x(0));
}

}  // namespace batch_fixture
