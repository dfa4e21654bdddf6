#pragma once

// Model drawing on the null device: a camera at the origin looking along +z
// with a 90-degree field of view, a scene begun, every draw captured
// (draw_capture.h), and helpers that write small models of boxes, one box
// per draw group, each group with a material of its own.

#include <functional>
#include <string>
#include <vector>

#include "draw_capture.h"
#include "frame/math3d.h"
#include "model_fixture.h"
#include "render/camera.h"
#include "render/frame.h"
#include "render/lighting_params.h"
#include "render/models/flame_banner.h"
#include "render/models/model_draw.h"
#include "render/models/node_passes.h"
#include "render/rotor_blur.h"
#include "render/targets.h"
#include "render/view_setup.h"
#include "state/engine_frame.h"
#include "state/race_state.h"
#include "state/scenario_light.h"
#include "state/views.h"
#include "world/effects/glow_sprites.h"

namespace model_fixture {

// One draw group: shader class, blend kind, class flags, first texture
// (written as a 4 x 4 PTX into "Tex"), first texture flag byte.
struct GroupSpec {
  int shaderClass = 1;
  int blend = 0;
  int flags = 0;
  const char* texture = "wood.tga";
  int texFlags = 0x11;
};

constexpr float kIdentity3[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

class DrawTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    savedView_ = CurrentView;
    CurrentView = &view_;
    LookFrom(0, 0, 0);
    ResetModelDrawState();
    ResetFrameClocks();
    ResetRaceState();
    ResetGlowSprites();
    FrameTriangleCount = 0;
    BeginSceneFrame();
    capture_.Attach(Null());
  }
  void TearDown() override {
    capture_.Detach();
    EndSceneAndPresent();
    RemoveRotorBlur();
    CurrentView = savedView_;
    ResetModelDrawState();
    ResetFrameClocks();
    ResetRaceState();
    ModelTest::TearDown();
  }

  // Camera at (x, y, z) looking along +z; near plane 1, 90 degrees across.
  void LookFrom(float x, float y, float z) {
    view_ = ViewRecord{};
    view_.CamPos[0] = x;
    view_.CamPos[1] = y;
    view_.CamPos[2] = z;
    view_.Viewport.Width = 640;
    view_.Viewport.Height = 480;
    view_.ProjDist = 1.0f;
    view_.WindowW = view_.WindowH = 2.0f;
    SetCameraMatrices(view_.CamRot, view_.CamPos, 1.0f, 1.0f, 1.0f);
    BuildViewFrustumPlanes();
    SetupCameraPass(&view_);
    SendFogColour();  // as the level renderer does at every pass
  }
  // An orthographic shadow view whose box is `width` across x and `height`
  // across y around the light camera at the origin.
  void ShadowView(float width, float height, float sizeCull) {
    view_.ShadowPass = 1;
    view_.OrthoWidth = width;
    view_.OrthoHeight = height;
    view_.SizeCullFactor = sizeCull;
    const float planes[4][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
    std::memcpy(view_.SidePlanes, planes, sizeof planes);
  }

  // Writes "<name>.mox" and "<name>.MTL" with one box (half size 1) per
  // group, all owned by one node "Root", and loads it.
  int LoadBoxes(const std::string& name, const std::vector<GroupSpec>& groups,
                const std::function<void(testsupport::MoxFile&, testsupport::MtlFile&)>& edit = {}) {
    testsupport::MoxFile f;
    testsupport::MtlFile mtl;
    for (size_t i = 0; i < groups.size(); ++i) {
      const float centre[3] = {0, 0, 0}, half[3] = {1, 1, 1};
      testsupport::AppendBox(f, centre, half, uint32_t(i));
      f.materialIds.push_back(int32_t(i) + 1);
      testsupport::MtlMaterial m;
      m.id = int32_t(i) + 1;
      m.matClass = std::array<int, 4>{0, groups[i].shaderClass, groups[i].blend, groups[i].flags};
      if (groups[i].texture) {
        m.tex1Name = groups[i].texture;
        std::string base = groups[i].texture;
        WriteTexture("Tex/" + base.substr(0, base.size() - 4) + ".PTX");
      }
      m.texFlags = std::array<int, 4>{groups[i].texFlags, 0, 0, 0};
      m.diffuse = {0x808080};
      mtl.materials.push_back(m);
    }
    f.nodes.push_back(testsupport::MakeNode("Root", 0, int16_t(groups.size())));
    if (edit) edit(f, mtl);
    WriteMox(name + ".mox", f);
    WriteMtl(name + ".MTL", mtl);
    return Load((name + ".mox").c_str());
  }

  void Draw(int slot, float x, float y, float z, float scale = 1.0f, int startNode = -1,
            const NodeControl* controls = nullptr, float fade = 1.0f, int lampMode = -1) {
    DrawModel(slot, kIdentity3, x, y, z, scale, 0.0f, nullptr, controls, startNode, lampMode, false, fade,
              false, false);
  }

  // The group of `slot` that each captured indexed draw drew ("g2"), in order.
  std::vector<std::string> Groups(int slot) const {
    std::vector<std::string> out;
    const MoxModel& m = *ModelTable[slot];
    for (const DrawSnapshot& d : capture_.draws) {
      std::string name = "?";
      for (int g = 0; g < m.GroupCount; ++g)
        if (d.indexed && uint32_t(m.Groups[g].FirstTriangle) * 3 == d.start) name = "g" + std::to_string(g);
      out.push_back(name);
    }
    return out;
  }

  ViewRecord view_;
  ViewRecord* savedView_ = nullptr;
  DrawCapture capture_;
};

inline std::vector<std::string> Names(std::initializer_list<const char*> list) {
  return std::vector<std::string>(list.begin(), list.end());
}

}  // namespace model_fixture
