/*
 * Builds, draws and frees a sky sphere centred on the camera, textured with one randomly picked
 * cloud picture. BuildSkyDome drops the old dome, has BuildBuffers fill the vertex and index
 * buffers and then loads the picture. The result lives in the global SkyDome, which DrawSkyDome
 * reads for the current view. DrawSkyDome relies on CurrentView and ViewProjMatrix describing the
 * same view, and returns early while a buffer is missing.
 */
#include "world/draw/sky_dome.h"

#include <cmath>
#include <cstdio>

#include "frame/debug_log.h"
#include "frame/math3d.h"
#include "frame/random.h"
#include "render/camera.h"
#include "render/lighting_params.h"
#include "render/renderer.h"
#include "render/shader_tables.h"
#include "render/textures.h"
#include "state/scenario_records.h"
#include "state/views.h"

SkyDomeRecord SkyDome;
int32_t SkyCloudChoices[6] = {1, 2, 3, 4, 5, 6};

namespace {

constexpr int kRings = 13;
constexpr int kRingVertices = 17;

struct SkyVertex {
  float x, y, z, u, v;
};
// DrawSkyDome passes this size as the stream stride, so the five floats must stay packed.
static_assert(sizeof(SkyVertex) == 20);

// Rings run from the top pole down in steps of 15 degrees. The 17th vertex of a ring repeats the
// first one's position with u 1 instead of 0, so the last segment does not run the picture
// backwards.
void FillVertices(SkyVertex* out) {
  for (int i = 0; i < kRings; ++i) {
    const float theta = float(i) * 0.2617994f;
    const float c = std::cos(theta);
    // v follows height, not angle: 0 at the zenith, 0.8 at the horizon, 1.4 at the nadir. At 60
    // degrees c is 0.5 and v is 0.4; v passes 1 where c falls below -1/3.
    const float v = 1.0f - c <= 1.0f ? 0.8f * (1.0f - c) : 0.8f + 0.6f * (1.0f - c - 1.0f);
    for (int k = 0; k < kRingVertices; ++k) {
      SkyVertex& p = out[i * kRingVertices + k];
      // A pole is 17 vertices at one point, with u moved on by half a segment, so a cap triangle's
      // tip lies midway between its base corners: tip 0 has u 0.03125, between 0 and 0.0625.
      if (i == 0 || i == kRings - 1) {  // the poles
        p = SkyVertex{0, i == 0 ? kSkyDomeRadius : -kSkyDomeRadius, 0, (float(k) + 0.5f) * 0.0625f, v};
        continue;
      }
      const float r = std::sin(theta) * kSkyDomeRadius, u = float(k) * 0.0625f, phi = u * 6.2831860f;
      p = SkyVertex{std::sin(phi) * r, c * kSkyDomeRadius, std::cos(phi) * r, u, v};
    }
  }
}

// The two caps give one triangle per segment and the ten bands between them two: 16 + 10 * 32 + 16
// = 352. The index buffer is sized by kSkyDomeTriangleCount, so both must change together. Caps
// and bands share one winding.
void FillIndices(uint16_t* out) {
  int n = 0;
  auto tri = [&](int a, int b, int c) {
    out[n++] = uint16_t(a);
    out[n++] = uint16_t(b);
    out[n++] = uint16_t(c);
  };
  for (int ring = 0; ring < kRings - 1; ++ring) {
    const int a = kRingVertices * ring, b = a + kRingVertices;
    for (int j = 0; j < 16; ++j) {
      if (ring == 0) {
        tri(a + j, b + j + 1, b + j);
      } else if (ring == kRings - 2) {
        tri(a + j, a + j + 1, b + j);
      } else {
        tri(a + j, a + j + 1, b + j);
        tri(b + j + 1, b + j, a + j + 1);
      }
    }
  }
}

// A failure can leave one buffer already created; the caller has to release it. The counts are set
// only once both buffers are filled.
bool BuildBuffers() {
  if (!DeviceD3D) return false;
  void* data = nullptr;
  if (FAILED(DeviceD3D->CreateVertexBuffer(kSkyDomeVertexCount * sizeof(SkyVertex), gfx::D3DUSAGE_WRITEONLY,
                                           gfx::D3DFVF_XYZ | gfx::D3DFVF_TEX1, gfx::D3DPOOL_MANAGED,
                                           &SkyDome.vertices)) ||
      FAILED(SkyDome.vertices->Lock(0, 0, &data, 0))) {
    return false;
  }
  FillVertices(static_cast<SkyVertex*>(data));
  SkyDome.vertices->Unlock();
  if (FAILED(DeviceD3D->CreateIndexBuffer(kSkyDomeTriangleCount * 3 * 2, gfx::D3DUSAGE_WRITEONLY,
                                          gfx::D3DFMT_INDEX16, gfx::D3DPOOL_MANAGED, &SkyDome.indices)) ||
      FAILED(SkyDome.indices->Lock(0, 0, &data, 0))) {
    return false;
  }
  FillIndices(static_cast<uint16_t*>(data));
  SkyDome.indices->Unlock();
  SkyDome.vertexCount = kSkyDomeVertexCount;
  SkyDome.triangleCount = kSkyDomeTriangleCount;
  return true;
}

}  // namespace

gfx::Texture* BuildSkyDome() {
  ReleaseSkyDome();
  // Failed buffers do not end the function: the picture is still picked, loaded and returned.
  if (!BuildBuffers()) {
    DebugLog("Sky dome: buffers cannot be created; no sky\n");
    ReleaseSkyDome();
  }
  // Picks among entries 0 to 4 and swaps the pick with entry 5. From 1 2 3 4 5 6, k = 2 picks 3
  // and leaves 1 2 6 4 5 3, so 6 can come next and 3 cannot.
  const int k = RandomInt() % 5;
  const int32_t picture = SkyCloudChoices[k];
  SkyCloudChoices[k] = SkyCloudChoices[5];
  SkyCloudChoices[5] = picture;
  char name[32], folder[260];
  std::snprintf(name, sizeof name, "hemispherical_%03d.TGA", picture);
  std::snprintf(folder, sizeof folder, "Scenarios\\%s\\V%i\\Clouds", ScenarioName, ScenarioVariant);
  // The limit is a global, changed for this one load and put back so that other textures keep
  // theirs.
  const uint32_t limit = TextureSizeLimit;
  TextureSizeLimit = 2048;
  SkyDome.clouds = LoadTexture(name, folder, nullptr);
  TextureSizeLimit = limit;
  if (!SkyDome.clouds) DebugLog("Sky dome: cloud picture %s\\%s is missing\n", folder, name);
  return SkyDome.clouds;
}

void ReleaseSkyDome() {
  gfx::SafeRelease(SkyDome.vertices);
  gfx::SafeRelease(SkyDome.indices);
  ReleaseTexture(SkyDome.clouds);
  SkyDome.vertexCount = SkyDome.triangleCount = 0;
}

void DrawSkyDome() {
  if (!SkyDome.vertices || !SkyDome.indices || !DeviceD3D || !CurrentView) return;
  gfx::Device* d = DeviceD3D;
  const ViewRecord& view = *CurrentView;
  d->SetIndices(SkyDome.indices);
  d->SetStreamSource(0, SkyDome.vertices, 0, sizeof(SkyVertex));
  d->SetStreamSource(1, nullptr, 0, 0);
  d->SetVertexDeclaration(VertexDecls[5]);
  d->SetVertexShader(VertexShaders[12]);
  d->SetPixelShader(PairedPixelShader(29));
  d->SetTexture(0, SkyDome.clouds);

  // SkyBallMtx: the dome moved to the camera, through the view and the
  // projection, transposed.
  float world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  world[12] = view.CamPos[0];
  world[13] = view.CamPos[1];
  world[14] = view.CamPos[2];
  float skyT[16];
  MulMatrix4Transposed(ViewProjMatrix, world, skyT);
  d->SetVertexShaderConstantF(25, skyT, 4);
  const float level = view.EnvPass ? SkyRefl : SkyLevel;
  const float strength[4] = {level, level, level, SkyDome.clouds ? 1.0f : 0.0f};
  d->SetPixelShaderConstantF(0, strength, 1);

  // White below the picture's lower edge.
  d->SetSamplerState(0, gfx::D3DSAMP_ADDRESSV, gfx::D3DTADDRESS_BORDER);
  d->SetSamplerState(0, gfx::D3DSAMP_BORDERCOLOR, 0xFFFFFFFFu);
  d->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 0);
  d->SetRenderState(gfx::D3DRS_ALPHATESTENABLE, 0);
  // Without depth writes the sphere cannot hide geometry that is drawn later and lies beyond its
  // radius.
  d->SetRenderState(gfx::D3DRS_ZWRITEENABLE, 0);
  const uint32_t srgb = SetSamplerSrgbMask(0x10001);
  d->DrawIndexedPrimitive(gfx::D3DPT_TRIANGLELIST, 0, 0, gfx::UINT(SkyDome.vertexCount), 0,
                          gfx::UINT(SkyDome.triangleCount));
  d->SetRenderState(gfx::D3DRS_ZWRITEENABLE, 1);
  d->SetTexture(0, nullptr);
  SetSamplerSrgbMask(srgb);
  d->SetSamplerState(0, gfx::D3DSAMP_ADDRESSV, gfx::D3DTADDRESS_WRAP);
}
