// The grass pass on the null device: which cells a view takes (range, grid
// edges, ground-plane culling, near first, the budget), the bending car, the
// vertex buffers' turns and lock flags from view to view, the vertices and
// the constants of the draw.
#include <cmath>
#include <cstring>
#include <vector>

#include "../render/render_fixture.h"
#include "cars/car_record.h"
#include "frame/settings.h"
#include "hud/grass/grass_pass.h"
#include "render/camera.h"
#include "render/frame.h"
#include "render/lighting_params.h"
#include "render/shader_tables.h"
#include "render/view_setup.h"
#include "state/car_record.h"
#include "state/engine_frame.h"
#include "state/grass_buffers.h"
#include "state/race_info.h"
#include "state/views.h"
#include "world/grass_file.h"
#include "writers/grass_writer.h"
#include "writers/scenario_tree_writer.h"

namespace {

using testsupport::GrassFile;

// A W x H grid whose cell i holds counts[i] instances (0 where the list
// ends), each in the middle of its cell.
GrassFile Grid(uint32_t w, uint32_t h, const std::vector<int32_t>& counts, int32_t budget) {
  GrassFile f = testsupport::MakeGrassFile(w, h, 1, 0);
  f.cells.clear();
  for (uint32_t c = 0; c < w * h; ++c) {
    const int32_t n = c < counts.size() ? counts[c] : 0;
    f.cells.push_back({int32_t(f.instances.size()), n});
    for (int32_t k = 0; k < n; ++k) {
      testsupport::GrassInstanceRecord s;
      s.position[0] = testsupport::GrassCellX(w, c % w) + 128;
      s.position[2] = testsupport::GrassCellZ(h, c / w) + 128;
      s.type = uint8_t(k % 2);
      s.size = uint8_t(0xF3);
      s.lit = 0x7FFF;
      f.instances.push_back(s);
    }
  }
  if (f.instances.empty()) f.instances.push_back({});  // a file needs one
  f.budget = budget;
  return f;
}

class GrassPassTest : public render_fixture::RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    ASSERT_TRUE(Init());
    game_.Write("Extra/Gras1.PTX", testsupport::SolidPtx(0xFF40A040));
    InitCarArray();
    ResetRaceInfo();
    CarCount = 0;
    ViewCount = 1;
    GrassDetail = 2;
    ShadowsFlag = true;
    CurrentView = &Views[0];
    Look(0, 40, -300, 0, 0, 0);
    BeginSceneFrame();  // draws count only inside a scene
  }
  void TearDown() override {
    FreeGrass();
    ResetRaceInfo();
    CarCount = 0;
    InitCarArray();  // fresh records for the next test, as the test main left them
    Views[0] = ViewRecord{};
    RendererTest::TearDown();
  }
  bool Load(const GrassFile& f) {
    game_.Write("g.ro2", testsupport::BuildGrass(f));
    return LoadGrassFile("g.ro2", "Extra", GrassDetail);
  }
  // View 0 at `eye` looking at `at`, a 4:3 window at 1 unit.
  void Look(float ex, float ey, float ez, float tx, float ty, float tz) {
    ViewRecord& v = Views[0];
    const float eye[3] = {ex, ey, ez}, at[3] = {tx, ty, tz};
    render_fixture::LookAt(v, eye, at);
    v.ProjDist = 1;
    v.WindowParam = 2;
    v.Viewport.Width = 640;
    v.Viewport.Height = 480;
    BuildViewProjection(&v, ProjectionMatrix, false);
    BuildViewFrustumPlanes();
  }
  // Looking straight down: no ground direction, so nothing is culled.
  void LookDown(float x, float z) {
    ViewRecord& v = Views[0];
    const float rot[9] = {1, 0, 0, 0, 0, -1, 0, 1, 0};  // right x, up z, forward -y
    std::memcpy(v.CamRot, rot, sizeof rot);
    v.CamPos[0] = x, v.CamPos[1] = 500, v.CamPos[2] = z;
    BuildViewFrustumPlanes();
  }
  GrassCellPick Pick() {
    GrassCellPick pick;
    PickGrassCells(Views[0], &pick);
    return pick;
  }
  gfx::NullDevice* Device() { return Null(); }
};

TEST_F(GrassPassTest, TheRangeIsEightOrTwelveCellsAndStopsAtTheGrid) {
  ASSERT_TRUE(Load(Grid(20, 20, std::vector<int32_t>(400, 1), 0)));
  struct Case {
    int32_t detail;
    float x, z;
    int cells;
  };
  for (const Case& c : {Case{2, 0, 0, 64}, Case{5, 0, 0, 144}, Case{2, -2560, -2560, 16},
                        Case{5, 2500, 0, 72}, Case{2, 9000, 0, 0}}) {
    SCOPED_TRACE(testing::Message() << c.detail << " at " << c.x << ", " << c.z);
    GrassDetail = c.detail;
    LookDown(c.x, c.z);
    EXPECT_EQ(Pick().Count, c.cells);
  }
}

TEST_F(GrassPassTest, CellsOutsideTheViewDropAndTheRestComeNearFirst) {
  ASSERT_TRUE(Load(Grid(20, 20, std::vector<int32_t>(400, 1), 0)));
  Look(0, 40, 0, 0, 40, 1000);  // level, along +z
  const GrassCellPick pick = Pick();
  EXPECT_GT(pick.Count, 0);
  EXPECT_LT(pick.Count, 64);
  float last = -1;
  for (int i = 0; i < pick.Count; ++i) {
    const int col = pick.Cells[i] % 20, row = pick.Cells[i] / 20;
    const float x0 = float(col - 10) * 256, z0 = float(row - 10) * 256;
    EXPECT_GT(z0 + 256, 1.0f) << "not behind the near plane";
    // Within the horizontal field (the window is 2 wide at 1: 45 degrees a side).
    EXPECT_GT(z0 + 256, x0) << "not right of the view";
    EXPECT_GT(z0 + 256, -(x0 + 256)) << "not left of the view";
    const float cx = x0 + 128, cz = z0 + 128, d = cx * cx + cz * cz;
    EXPECT_GE(d, last) << "near first";
    last = d;
  }
}

TEST_F(GrassPassTest, TheBudgetStopsAtTheFirstCellThatDoesNotFit) {
  // The four cells round the grid's middle, nearest first from the camera.
  std::vector<int32_t> counts(16, 0);
  counts[5] = 700;  // (1, 1)
  counts[6] = 300;  // (2, 1)
  counts[9] = 100;  // (1, 2): 1100 would pass the 1024
  counts[10] = 10;  // (2, 2): would fit, is not tried
  ASSERT_TRUE(Load(Grid(4, 4, counts, 1)));
  ASSERT_EQ(GrassBuffers.QuadBudget, 1024);
  LookDown(-50, -90);  // the four cells at different distances
  GrassCellPick pick = Pick();
  EXPECT_EQ(pick.Count, 2);
  EXPECT_EQ(pick.Quads, 1000);

  // Split screen: three sixteenths with two cars, half with more.
  RaceInfo.SplitScreen = 1;
  CarCount = 2;
  EXPECT_EQ(GrassViewBudget(), 192);
  CarCount = 3;
  EXPECT_EQ(GrassViewBudget(), 512);
  pick = Pick();
  EXPECT_EQ(pick.Quads, 0) << "the nearest cell alone passes the budget";
}

TEST_F(GrassPassTest, ViewsAppendToOneBufferAndTurnToTheOtherWhenFull) {
  std::vector<int32_t> counts(16, 0);
  counts[5] = 400;
  ASSERT_TRUE(Load(Grid(4, 4, counts, 1)));
  LookDown(0, 0);
  gfx::NullDevice* d = Device();
  d->ClearDraws();
  struct Step {
    int buffer;
    gfx::DWORD flags;
    int32_t base, fillAfter;
  };
  for (const Step& s : {Step{0, gfx::D3DLOCK_DISCARD, 0, 400}, Step{0, gfx::D3DLOCK_NOOVERWRITE, 1600, 800},
                        Step{1, gfx::D3DLOCK_DISCARD, 0, 400}, Step{1, gfx::D3DLOCK_NOOVERWRITE, 1600, 800},
                        Step{0, gfx::D3DLOCK_DISCARD, 0, 400}}) {
    SCOPED_TRACE(s.base);
    const size_t draws = d->draws().size();
    DrawGrass();
    ASSERT_EQ(d->draws().size(), draws + 1);
    EXPECT_EQ(GrassBuffers.Current, s.buffer);
    EXPECT_EQ(GrassBuffers.Buffers[s.buffer]->store().lock_flags, s.flags);
    EXPECT_EQ(d->draws().back().base_vertex, s.base);
    EXPECT_EQ(d->draws().back().primitives, 800u);
    EXPECT_EQ(GrassBuffers.FillPosition, s.fillAfter);
  }

  // A lock that fails draws nothing; the buffer chosen stays.
  void* held = nullptr;
  ASSERT_EQ(GrassBuffers.Buffers[0]->Lock(0, 0, &held, 0), gfx::D3D_OK);
  const size_t draws = d->draws().size();
  DrawGrass();
  EXPECT_EQ(d->draws().size(), draws);
  EXPECT_EQ(GrassBuffers.Current, 0);
  EXPECT_EQ(GrassBuffers.FillPosition, 400);
  GrassBuffers.Buffers[0]->Unlock();
}

TEST_F(GrassPassTest, OnlyTheFirstSixteenThousandQuadsAreDrawn) {
  ASSERT_TRUE(Load(Grid(4, 4, std::vector<int32_t>(16, 1100), 0)));
  ASSERT_EQ(GrassBuffers.QuadBudget, 32768);
  LookDown(0, 0);
  FrameTriangleCount = 0;
  DrawGrass();
  ASSERT_FALSE(Device()->draws().empty());
  EXPECT_EQ(Device()->draws().back().primitives, 32000u);
  EXPECT_EQ(FrameTriangleCount, 2u * 17600u) << "every quad written counts";
  EXPECT_EQ(GrassBuffers.FillPosition, 17600);
}

TEST_F(GrassPassTest, TheWatchedCarBendsTheGrassWhileItIsNear) {
  CarCount = 3;
  const float camera[3] = {0, 0, 0};
  struct Case {
    const char* name;
    float watched, other1, other2;
    int bend;
  };
  for (const Case& c :
       {Case{"watched car near", 150, 20, 30, 0}, Case{"the nearest nearer one", 400, 340, 200, 2},
        Case{"none near enough", 400, 360, 380, 0}, Case{"far: within 500", 900, 520, 490, 2}}) {
    SCOPED_TRACE(c.name);
    CarArray[0].Pos[0] = c.watched;
    CarArray[1].Pos[0] = c.other1;
    CarArray[2].Pos[0] = c.other2;
    Views[0].WatchedCar = 0;
    EXPECT_EQ(GrassBendingCar(Views[0], camera), c.bend);
  }
  Views[0].WatchedCar = -1;  // none: car 0 stands in
  EXPECT_EQ(GrassBendingCar(Views[0], camera), 2);
  CarCount = 0;
  EXPECT_EQ(GrassBendingCar(Views[0], camera), -1);
}

TEST_F(GrassPassTest, WithShadowsOffTheLitColourDarkensByTheShadowBits) {
  struct Case {
    uint16_t lit, ambient;
    uint32_t shadowsOn, shadowsOff;
  };
  // 5-bit channels times 8: red 30 -> 240, green 15 -> 120, blue 3 -> 24.
  const uint16_t c = 30 << 10 | 15 << 5 | 3;
  for (const Case& k : {Case{c, 0, 0xFFF07818u, 0xFFF07818u},                     // k = 0
                        Case{c, 0x8000, 0xFFF07818u, 0xFFA05010u},                // k = 1: two thirds
                        Case{uint16_t(c | 0x8000), 0, 0xFFF07818u, 0xFF502808u},  // k = 2: one third
                        Case{uint16_t(c | 0x8000), 0x8000, 0xFFF07818u, 0xFF000000u}}) {
    EXPECT_EQ(GrassLitColour(k.lit, k.ambient, true), k.shadowsOn);
    EXPECT_EQ(GrassLitColour(k.lit, k.ambient, false), k.shadowsOff);
  }
  EXPECT_EQ(GrassAmbientColour(0x8000 | c), 0x00F07818u) << "never darkened, alpha 0";
}

TEST_F(GrassPassTest, VerticesAndConstantsOfTheDraw) {
  std::vector<int32_t> counts(16, 0);
  counts[5] = 3;
  GrassFile f = Grid(4, 4, counts, 1);
  f.types.resize(6, f.types[0]);  // more than four types: sizes 0.5 to 2.0
  f.types[1] = {0.25f, 0.5f, 0.75f, 1.0f, 8, 20};
  ASSERT_TRUE(Load(f));
  LookDown(0, 0);
  const gfx::BOOL off = 0;
  DeviceD3D->SetPixelShaderConstantB(1, &off, 1);
  RaceClock = 1.0f;
  // The tuning list's grass ambience does not reach the pass.
  const float savedAmb[4] = {GrsAmbR, GrsAmbG, GrsAmbB, GrassAmb};
  GrsAmbR = 0.5f, GrsAmbG = 0.25f, GrsAmbB = 1.5f, GrassAmb = 7.0f;
  DrawGrass();
  GrsAmbR = savedAmb[0], GrsAmbG = savedAmb[1], GrsAmbB = savedAmb[2], GrassAmb = savedAmb[3];
  ASSERT_FALSE(Device()->draws().empty());
  const auto& draw = Device()->draws().back();
  EXPECT_EQ(draw.vertex_shader, VertexShaders[24]);
  EXPECT_EQ(draw.pixel_shader, PixelShaders[35][1]) << "the shadowless member";
  EXPECT_EQ(draw.declaration, VertexDecls[23]);
  EXPECT_EQ(draw.textures[0], Grass.Textures[0]);

  // Instance 1 (type 1) at corner 2: type x 4 + corner, the size's low bits.
  const auto& bytes = GrassBuffers.Buffers[0]->store().cpu;
  const uint8_t* v = bytes.data() + (1 * 4 + 2) * 32;
  float pos[3];
  std::memcpy(pos, v, sizeof pos);
  EXPECT_EQ(pos[0], -128.0f);
  EXPECT_EQ(v[12], 6);
  EXPECT_EQ(v[13], 3);
  EXPECT_EQ(v[14], GrassWindIndex(pos[0], pos[2]));
  uint32_t lit;
  std::memcpy(&lit, v + 16, 4);
  EXPECT_EQ(lit, 0xFFF8F8F8u);

  float c[4];
  DeviceD3D->GetVertexShaderConstantF(68, c, 1);
  EXPECT_FLOAT_EQ(c[0], 1.0f / (640 - 895));
  EXPECT_FLOAT_EQ(c[1], -895.0f / (640 - 895));
  EXPECT_FLOAT_EQ(c[2], 0.1f);
  EXPECT_FLOAT_EQ(c[3], 0.5f);
  DeviceD3D->GetVertexShaderConstantF(80 + 4 + 2, c, 1);  // type 1, corner 2
  EXPECT_EQ(c[0], 4.0f);
  EXPECT_EQ(c[1], 20.0f);
  EXPECT_EQ(c[2], 0.75f);
  EXPECT_EQ(c[3], 0.5f);
  DeviceD3D->GetVertexShaderConstantF(80 + 4 * 6 + 1, c, 1);
  EXPECT_EQ(c[1], 0.0f) << "a type past the scenario's six has no size";
  DeviceD3D->GetVertexShaderConstantF(144 + 4, c, 1);  // wind 4: a quarter turn on
  EXPECT_NEAR(c[0], 0.05f * std::sin(3.14159265f / 2 + 1), 1e-6f);
  EXPECT_NEAR(c[1], 0.05f * std::cos(3.14159265f / 2 + 1), 1e-6f);
  DeviceD3D->GetVertexShaderConstantF(67, c, 1);
  EXPECT_EQ(c[3], 0.0f) << "no car: nothing flattens";
  DeviceD3D->GetPixelShaderConstantF(11, c, 1);
  EXPECT_EQ(c[0], 2.0f);
  EXPECT_EQ(c[3], 2.0f);
  DeviceD3D->GetPixelShaderConstantF(10, c, 1);
  EXPECT_EQ(std::vector<float>(c, c + 4), std::vector<float>(4, 2.0f)) << "the grass's fixed ambient light";

  // The states go back after the draw.
  gfx::DWORD state = 0;
  DeviceD3D->GetSamplerState(0, gfx::D3DSAMP_ADDRESSU, &state);
  EXPECT_EQ(state, gfx::DWORD(gfx::D3DTADDRESS_WRAP));
  DeviceD3D->GetRenderState(gfx::D3DRS_ALPHATESTENABLE, &state);
  EXPECT_EQ(state, 0u);
}

// The bending car's box: its axes with the offset of its world centre, the
// half extents widened by (4, 10, 2).
TEST_F(GrassPassTest, TheBendingCarsBoxGoesToTheVertexShader) {
  std::vector<int32_t> counts(16, 0);
  counts[5] = 1;
  ASSERT_TRUE(Load(Grid(4, 4, counts, 1)));
  CarCount = 1;
  AutoStruct& car = CarArray[0];
  const float rot[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};  // turned a quarter about y
  std::memcpy(car.Rot, rot, sizeof rot);
  car.Pos[0] = 10, car.Pos[1] = 0, car.Pos[2] = 20;
  const float box[6] = {-5, 0, -10, 5, 6, 10};
  std::memcpy(car.Handling.LocalBox, box, sizeof box);
  LookDown(0, 0);
  Views[0].WatchedCar = 0;
  DrawGrass();
  float rows[3][4], clamp[4];
  DeviceD3D->GetVertexShaderConstantF(64, &rows[0][0], 3);
  DeviceD3D->GetVertexShaderConstantF(67, clamp, 1);
  // The box centre (0, 3, 0) lies at (10, 3, 20); local x is world -z.
  EXPECT_EQ(rows[0][2], -1.0f);
  EXPECT_EQ(rows[0][3], 20.0f);
  EXPECT_EQ(rows[1][3], -3.0f);
  EXPECT_EQ(rows[2][0], 1.0f);
  EXPECT_EQ(rows[2][3], -10.0f);
  EXPECT_EQ(clamp[0], 9.0f);
  EXPECT_EQ(clamp[1], 13.0f);
  EXPECT_EQ(clamp[2], 12.0f);
  EXPECT_EQ(clamp[3], -0.2f);
}

TEST_F(GrassPassTest, NothingWithoutGrass) {
  LookDown(0, 0);
  DrawGrass();
  EXPECT_TRUE(Device()->draws().empty());
}

}  // namespace
