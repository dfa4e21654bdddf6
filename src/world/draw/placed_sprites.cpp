#include "world/draw/placed_sprites.h"

#include "render/camera.h"
#include "render/models/model_draw.h"
#include "render/renderer.h"
#include "render/shader_tables.h"
#include "state/car_record.h"
#include "state/engine_frame.h"
#include "state/race_state.h"
#include "state/scenario_records.h"
#include "state/views.h"
#include "world/draw/level_draw.h"

namespace {

constexpr float kRetestAfter = 30.0f;   // seconds before a touched sprite looks for cars again
constexpr float kStillInside = 5.0f;    // seconds a retest that finds a car adds
constexpr float kFadePerSecond = 4.0f;  // gone within a quarter of a second
constexpr float kReachAlong = 3.0f;     // beyond the car's box along and across
constexpr float kReachUp = 10.0f;       // beyond it up and down
constexpr uint32_t kCarIgnored = 0x200000;

// True when some car of the race stands with its box (widened a little)
// around `p`.
bool CarInside(const Vec3& p) {
  for (int32_t i = 0; i < CarCount; ++i) {
    const AutoStruct& car = CarArray[i];
    if (car.Flags & kCarIgnored) continue;
    const float rel[3] = {p.x - car.Pos[0], p.y - car.Pos[1], p.z - car.Pos[2]};
    auto column = [&](int c) {
      return rel[0] * car.Rot[c] + rel[1] * car.Rot[3 + c] + rel[2] * car.Rot[6 + c];
    };
    const float a = column(2), b = column(0), c = column(1);
    const float* box = car.Handling.LocalBox;  // min x, y, z, max x, y, z
    if (a >= box[2] - kReachAlong && a <= box[5] + kReachAlong && b >= box[0] - kReachAlong &&
        b <= box[3] + kReachAlong && c >= box[1] - kReachUp && c <= box[4] + kReachUp)
      return true;
  }
  return false;
}

// The device state every sprite shares: set once for a run of sprites.
void SetSpriteState(const ViewRecord& v) {
  gfx::Device* d = DeviceD3D;
  d->SetVertexShaderConstantF(16, ViewProjMatrixT, 4);
  d->SetVertexShader(VertexShaders[28]);
  d->SetVertexDeclaration(VertexDecls[14]);
  d->SetStreamSource(0, RoadSideObjectBuffers.vertices, 0, sizeof(RoadSideVertex));
  d->SetIndices(RoadSideObjectBuffers.indices);
  d->SetPixelShader(PairedPixelShader(40));
  ModelStateCache.AddressMode = -1;
  d->SetSamplerState(0, gfx::D3DSAMP_ADDRESSU, gfx::D3DTADDRESS_WRAP);
  d->SetSamplerState(0, gfx::D3DSAMP_ADDRESSV, gfx::D3DTADDRESS_WRAP);
  d->SetSamplerState(0, gfx::D3DSAMP_ADDRESSW, gfx::D3DTADDRESS_WRAP);
  d->SetSamplerState(0, gfx::D3DSAMP_MAGFILTER, gfx::D3DTEXF_LINEAR);
  d->SetSamplerState(0, gfx::D3DSAMP_MINFILTER, gfx::D3DTEXF_LINEAR);
  d->SetSamplerState(0, gfx::D3DSAMP_MIPFILTER, gfx::D3DTEXF_LINEAR);
  d->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 0);
  d->SetRenderState(gfx::D3DRS_ALPHAREF, 128);
  d->SetRenderState(gfx::D3DRS_ALPHAFUNC, gfx::D3DCMP_GREATEREQUAL);
  d->SetRenderState(gfx::D3DRS_ALPHATESTENABLE, 1);
  d->SetRenderState(gfx::D3DRS_ZWRITEENABLE, 1);
  // The point 100 units behind the camera, negated: the sprites turn to it.
  const float* f = v.ViewForward;
  const float behind[4] = {f[0] * 100.0f - v.CamPos[0], f[1] * 100.0f - v.CamPos[1],
                           f[2] * 100.0f - v.CamPos[2], 0.0f};
  d->SetVertexShaderConstantF(25, behind, 1);
}

}  // namespace

float PlacedSpriteAlpha(int32_t index) {
  PlacedObject& p = PlacedObjects[index];
  const ViewRecord* view = CurrentView;
  const float now = ReplayRecordClock;
  if (view && view->WatchedCar >= 0 && view->WatchedCar < CarCount && !ReplayMode) {
    if (p.lastTouchTime < 0.0f || p.lastTouchTime < now - kRetestAfter) {
      if (!CarInside(p.position))
        p.lastTouchTime = -1.0f;
      else if (p.lastTouchTime < 0.0f)
        p.lastTouchTime = now;
      else
        p.lastTouchTime += kStillInside;
    }
  }
  const float t = p.lastTouchTime;
  if (t < 0.0f) return 1.0f;
  if (ReplayMode) return ReplayTime > t ? 1.0f - (ReplayTime - t) * kFadePerSecond : 1.0f;
  return 1.0f - (now - t) * kFadePerSecond;
}

bool DrawPlacedObject(int32_t index, int previous) {
  const ViewRecord* view = CurrentView;
  if (!view || view->ShadowPass || !DeviceD3D || !ObjPosBBs || index < 0 || index >= PlacedObjectCount)
    return false;
  const ObjPosBB& bb = ObjPosBBs[index];
  if (bb.triangleCount <= 0) return false;
  const float alpha = PlacedSpriteAlpha(index);
  if (alpha <= 0.0f) return false;
  if (previous != 1) SetSpriteState(*view);
  gfx::Device* d = DeviceD3D;
  d->SetTexture(0, bb.texture);
  const float fade[4] = {alpha, alpha, alpha, 1.0f};
  d->SetVertexShaderConstantF(26, fade, 1);
  d->DrawIndexedPrimitive(gfx::D3DPT_TRIANGLELIST, 0, uint32_t(bb.firstVertex), uint32_t(bb.vertexCount),
                          uint32_t(bb.firstTriangle) * 3, uint32_t(bb.triangleCount));
  LevelDrawCounters.TerrainTriangles += uint32_t(bb.triangleCount);
  // The sprites' programs and states are not what the model drawing cached.
  ModelStateCache.BlendKind = -1;
  ModelStateCache.PixelClass = -1;
  ModelStateCache.Stage2Owner = -1;
  return true;
}
