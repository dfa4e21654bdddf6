// The scene programs of the level passes leave the exposure to the post
// chain: a grey ground seen from above, half of it terrain and half a model
// plate of the same texture, lit by the sky alone with the terrain's and the
// model's ambient set to the same light. Whatever the exposure, the HDR
// scene holds the same values, and the terrain comes out of the post chain
// as the model does. A program that multiplied by the exposure (c20.x)
// would fail both.
#include <cmath>
#include <cstring>
#include <vector>

#include "../render/render_fixture.h"
#include "frame/settings.h"
#include "game/race_load.h"
#include "game/scenario_preview.h"
#include "render/camera.h"
#include "render/frame.h"
#include "render/lighting_params.h"
#include "render/lighting_table.h"
#include "render/models/instance_queue.h"
#include "render/models/model_registry.h"
#include "render/renderer.h"
#include "render/targets.h"
#include "render/textures.h"
#include "render/view_setup.h"
#include "state/engine_frame.h"
#include "state/race_info.h"
#include "state/scenario_records.h"
#include "state/views.h"
#include "support/render_test.h"
#include "world/draw/level_draw.h"
#include "world/draw/terrain_draw.h"
#include "world/scenario_loader.h"
#include "writers/mox_writer.h"
#include "writers/mtl_writer.h"
#include "writers/scenario_tree_writer.h"

namespace {

using namespace render_fixture;

constexpr int kWidth = 64, kHeight = 48;
constexpr uint32_t kGrey = 0xFF8C8C8C;

float Half(uint16_t h) {
  uint32_t sign = h >> 15, exp = (h >> 10) & 0x1F, man = h & 0x3FF;
  float v = exp == 0 ? std::ldexp(float(man), -24) : std::ldexp(float(man | 0x400), int(exp) - 25);
  return sign ? -v : v;
}

struct Rgb {
  float r, g, b;
};

int g_Plate = -1;

void QueuePlate() {
  const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  QueueModelInstance(600, 0, 0, 1.0f, 0.0f, 0.0f, g_Plate, identity, nullptr, nullptr, -1, 0, false);
}

class LevelExposureGlTest : public RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    SetDirect3DFactory(nullptr);  // the OpenGL device
    Xres = kWidth;
    Yres = kHeight;
    ShadowMapSize = 256;
    AspectFromView = true;
    ViewDistanceLevel = 2;
    FrameTime = 0.04f;
    WriteGame();
    ASSERT_TRUE(OpenMainWindowForGl("LevelExposureGlTest"));
    ASSERT_TRUE(InitRenderer());
    RaceInfoRecord race;
    std::snprintf(race.ScenarioName, sizeof race.ScenarioName, "Flat");
    race.ScenarioVariant = 1;
    ASSERT_TRUE(LoadScenario(race, 1));
    g_Plate = LoadModel("Models\\Plate.mox", "Models\\Textures", false);
    ASSERT_GE(g_Plate, 0);
    WarmUpResources();
    Light();
  }
  void TearDown() override {
    if (g_Plate >= 0) FreeModel(g_Plate, true);
    g_Plate = -1;
    UnloadScenario(false);
    ReleaseRenderer();
    CloseMainWindow();
    ResetLightingParams();
    ResetFrameClocks();
    FogDensity = kFogDensityDefault;
    RendererTest::TearDown();
  }

  // A flat 2 x 2 grid in one grey without objects; a plate 1 unit thick of
  // the same grey, its top and sides facing the sky.
  void WriteGame() {
    testsupport::ScenarioSetOptions options;
    options.name = "Flat";
    options.terrainHeight = [](float, float) { return 0.0f; };
    testsupport::ScenarioTree tree = testsupport::MakeScenarioTree(options);
    auto& qad = tree.set.qad;
    qad.placed.clear();
    qad.named.clear();
    for (auto& cell : qad.cells) cell.placedCount = 0;
    for (auto& t : qad.texChunks) {
      const float params[8] = {1, 1, 0, 0, 0, 0, 0, 0};
      std::copy(params, params + 8, t.pixelParams);
      t.texAnim = 0;
    }
    for (auto& [path, bytes] : tree.extra)
      if (path.find("/Textures/") != std::string::npos) bytes = testsupport::SolidPtx(kGrey);
    for (const auto& [rel, bytes] : tree.Files()) game_.Write(rel, bytes);

    testsupport::MoxFile plate = testsupport::MakeBoxMox(600, 0.5f, 1000);
    plate.nodes[0].local[13] = 0.5f;  // standing on the ground
    game_.Write("Models/Plate.mox", testsupport::BuildMox(plate));
    testsupport::MtlMaterial m;
    m.id = 1;
    m.matClass = std::array<int, 4>{0, 1, 0, 0};
    m.tex1Name = "grey.tga";
    m.diffuse = {0xFFFFFF};
    m.ambient = {0xFFFFFF};
    testsupport::MtlFile mtl;
    mtl.materials = {m};
    game_.Write("Models/Plate.MTL", testsupport::BuildMtl(mtl));
    game_.Write("Models/Textures/grey.PTX", testsupport::SolidPtx(kGrey));
  }

  // No sun and no fog; the models' ambient from above is the terrain's sky
  // light (AmbLevel's colour through the vertices' baked light 0x80).
  void Light() {
    SunLevel = 0.0f;
    FogDensity = 0.0f;
    AmbLevel = 10.0f;
    AmbLObj = 1.0f;
    const float a = AmbLevel * 0.8f, baked = 2.0f * 128.0f / 255.0f;
    AmbObHR = 0.04416f * a * baked;
    AmbObHG = 0.068448f * a * baked;
    AmbObHB = 0.092f * a * baked;
  }

  // One frame looking straight down from 400 units (or up); the HDR scene
  // and, with `out`, the back buffer after the shadow atlas and the post
  // chain read back (without, the scene alone is drawn).
  void Frame(float exposure, bool up, std::vector<Rgb>* hdr, render_test::Image* out) {
    Exposure = exposure;
    ViewRecord& v = Views[0];
    const float down[9] = {1, 0, 0, 0, 0, -1, 0, 1, 0}, upward[9] = {1, 0, 0, 0, 0, 1, 0, -1, 0};
    std::memcpy(v.CamRot, up ? upward : down, sizeof down);
    v.CamPos[0] = v.CamPos[2] = 0.0f;
    v.CamPos[1] = 400.0f;
    v.ProjDist = 1.0f;
    v.WindowParam = 2.0f;
    BeginSceneFrame();
    if (out) {
      DrawSingleViewFrame(QueuePlate, nullptr);
    } else {
      CurrentView = &v;
      BuildViewProjection(&v, ProjectionMatrix, false);
      BuildViewFrustumPlanes();
      SetSceneRenderTarget();
      QueuePlate();
      DrawLevel(true, nullptr);
    }
    gfx::Surface* copy = nullptr;
    ASSERT_TRUE(SUCCEEDED(DeviceD3D->CreateOffscreenPlainSurface(kWidth, kHeight, gfx::D3DFMT_A16B16G16R16F,
                                                                 gfx::D3DPOOL_SYSTEMMEM, &copy)));
    ASSERT_TRUE(SUCCEEDED(DeviceD3D->GetRenderTargetData(SceneTargets.textureSurface, copy)));
    gfx::D3DLOCKED_RECT lr;
    copy->LockRect(&lr, nullptr, gfx::D3DLOCK_READONLY);
    hdr->clear();
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const auto* px =
            reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(lr.pBits) + y * lr.Pitch) + x * 4;
        hdr->push_back(Rgb{Half(px[0]), Half(px[1]), Half(px[2])});
      }
    copy->UnlockRect();
    copy->Release();
    if (out) *out = ReadBackBuffer();
    EndSceneAndPresent();
  }

  static Rgb At(const std::vector<Rgb>& hdr, int x, int y) { return hdr[size_t(y * kWidth + x)]; }
};

void ExpectSame(const Rgb& a, const Rgb& b, float tolerance, const std::string& what) {
  EXPECT_NEAR(a.r, b.r, tolerance * std::fabs(b.r) + 1e-4f) << what;
  EXPECT_NEAR(a.g, b.g, tolerance * std::fabs(b.g) + 1e-4f) << what;
  EXPECT_NEAR(a.b, b.b, tolerance * std::fabs(b.b) + 1e-4f) << what;
}

int Channel(uint32_t argb, int c) {
  return int((argb >> (16 - 8 * c)) & 0xFF);
}

// Every terrain kind draws the same HDR values at two exposures; the kinds
// whose program is a plain blend of their layers give the model's value.
TEST_F(LevelExposureGlTest, TerrainProgramsLeaveTheExposureToThePostChain) {
  struct Kind {
    int kind;
    bool likeTheModel;
  };
  const Kind kinds[] = {{0, true},   {1, true},  {2, true},  {3, true},  {4, true},  {5, true},
                        {6, false},  {7, true},  {8, false}, {9, true},  {10, true}, {11, false},
                        {12, false}, {13, true}, {14, true}, {15, true}, {16, true}, {17, true},
                        {18, true},  {19, true}, {20, false}};
  const int terrainX = kWidth / 4, modelX = 3 * kWidth / 4, y = kHeight / 2;
  std::vector<Rgb> low, high;
  for (const Kind& k : kinds) {
    for (int32_t i = 0; i < TexChunkCount; ++i) TexChunks[i].shading = uint16_t(k.kind << 4);
    Frame(0.25f, false, &low, nullptr);
    Frame(2.0f, false, &high, nullptr);
    const std::string what = "kind " + std::to_string(k.kind);
    ExpectSame(At(high, terrainX, y), At(low, terrainX, y), 1e-3f, what + ": terrain at two exposures");
    ExpectSame(At(high, modelX, y), At(low, modelX, y), 1e-3f, what + ": model at two exposures");
    if (k.likeTheModel)
      ExpectSame(At(low, terrainX, y), At(low, modelX, y), 0.02f, what + ": terrain and model");
    EXPECT_GT(At(low, terrainX, y).g, 0.0f) << what;
  }
}

// Through the post chain the terrain looks as the model does at either
// exposure, and the exposure does change the picture.
TEST_F(LevelExposureGlTest, TerrainAndModelAlikeThroughThePostChain) {
  std::vector<Rgb> hdr;
  render_test::Image dim, bright;
  Frame(0.3f, false, &hdr, &dim);
  Frame(1.2f, false, &hdr, &bright);
  const int terrainX = kWidth / 4, modelX = 3 * kWidth / 4, y = kHeight / 2;
  for (const render_test::Image* image : {&dim, &bright})
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(Channel(image->At(terrainX, y), c), Channel(image->At(modelX, y), c), 2) << "channel " << c;
  EXPECT_GT(Channel(bright.At(terrainX, y), 1), Channel(dim.At(terrainX, y), 1) + 10);
}

// The sky dome's program too.
TEST_F(LevelExposureGlTest, SkyLeavesTheExposureToThePostChain) {
  std::vector<Rgb> low, high;
  Frame(0.25f, true, &low, nullptr);
  Frame(2.0f, true, &high, nullptr);
  for (auto [x, yy] :
       {std::pair{kWidth / 2, kHeight / 2}, std::pair{4, 4}, std::pair{kWidth - 5, kHeight - 5}}) {
    ExpectSame(At(high, x, yy), At(low, x, yy), 1e-3f, "sky");
    EXPECT_GT(At(low, x, yy).b, 0.0f);
  }
}

}  // namespace
