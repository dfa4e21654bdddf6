// PTX loading, texture utilities, the global textures and the environment
// cubes on the null backend.
#include <cmath>
#include <cstring>
#include <vector>

#include "frame/debug_log.h"
#include "hud/hud_element.h"
#include "render/targets.h"
#include "render/textures.h"
#include "render_fixture.h"
#include "state/scenario_light.h"
#include "state/views.h"
#include "writers/ptx_writer.h"
#include "writers/tga_writer.h"

namespace {

using namespace render_fixture;
using testsupport::BuildPtx;
using testsupport::MakeArgbPtx;
using testsupport::PtxFile;

uint32_t Pattern(uint32_t x, uint32_t y, uint32_t level) {
  return 0xFF000000u | level << 16 | (x & 0xFF) << 8 | (y & 0xFF);
}

class PtxTest : public RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    ASSERT_TRUE(Init());
    base_ = LiveTextureCount.load();
  }
  void TearDown() override {
    TextureSizeLimit = 8192;
    RendererTest::TearDown();
  }
  gfx::Texture* Load(const PtxFile& f, uint32_t* user = nullptr) { return LoadBytes(BuildPtx(f), user); }
  gfx::Texture* LoadBytes(const std::string& bytes, uint32_t* user = nullptr) {
    game_.Write("t.PTX", bytes);
    return LoadPtx("t.PTX", user);
  }
  int32_t base_ = 0;
};

TEST_F(PtxTest, LevelsAboveTheLimitAreSkipped) {
  PtxFile f = MakeArgbPtx(2048, 2048, 12, Pattern);
  f.userValue = 0x123456;
  TextureSizeLimit = 512;
  uint32_t user = 0;
  gfx::Texture* t = Load(f, &user);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(user, 0x123456u);
  EXPECT_EQ(t->GetLevelCount(), 10u);
  gfx::D3DSURFACE_DESC d;
  t->GetLevelDesc(0, &d);
  EXPECT_EQ(d.Width, 512u);
  EXPECT_EQ(d.Height, 512u);
  EXPECT_EQ(d.Format, gfx::D3DFMT_A8R8G8B8);
  // Level 0 of the texture is level 2 of the file.
  gfx::D3DLOCKED_RECT lr;
  ASSERT_TRUE(SUCCEEDED(t->LockRect(0, &lr, nullptr, gfx::D3DLOCK_READONLY)));
  EXPECT_EQ(static_cast<const uint32_t*>(lr.pBits)[5], Pattern(5, 0, 2));
  t->UnlockRect(0);
  ASSERT_TRUE(SUCCEEDED(t->LockRect(9, &lr, nullptr, gfx::D3DLOCK_READONLY)));
  EXPECT_EQ(static_cast<const uint32_t*>(lr.pBits)[0], Pattern(0, 0, 11));
  t->UnlockRect(9);
  EXPECT_EQ(LiveTextureCount.load(), base_ + 1);
  ReleaseTexture(t);
  EXPECT_EQ(t, nullptr);
  EXPECT_EQ(LiveTextureCount.load(), base_);
  ReleaseTexture(t);  // an empty slot: nothing
  EXPECT_EQ(LiveTextureCount.load(), base_);

  // A single level larger than the limit loads at full size.
  gfx::Texture* big = Load(MakeArgbPtx(1024, 256, 1, Pattern));
  ASSERT_NE(big, nullptr);
  big->GetLevelDesc(0, &d);
  EXPECT_EQ(d.Width, 1024u);
  ReleaseTexture(big);
}

TEST_F(PtxTest, SkippedLevelsAreSteppedOverByTheirAlternativeSize) {
  PtxFile f = MakeArgbPtx(64, 64, 3, Pattern);
  // The first level is stored in another form of 100 bytes: its alternative
  // size, not its data size, steps over it.
  f.levels[0].altSize = 100;
  f.levels[0].sizeOverride = 64 * 64 * 4;
  f.levels[0].data.resize(100);
  TextureSizeLimit = 32;
  gfx::Texture* t = Load(f);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->GetLevelCount(), 2u);
  ReleaseTexture(t);
}

TEST_F(PtxTest, FormatsByFlagAndDepth) {
  struct Case {
    PtxFile file;
    gfx::D3DFORMAT format;
  };
  const std::vector<uint8_t> block8(8, 0x55), block16(16, 0x33);
  PtxFile x1 = MakeArgbPtx(8, 8, 1, Pattern);
  x1.depth = 16;
  x1.levels[0].data.resize(8 * 8 * 2);
  const Case cases[] = {
      {MakeArgbPtx(8, 8, 4, Pattern, 32), gfx::D3DFMT_A8R8G8B8},
      {MakeArgbPtx(8, 8, 4, Pattern, 24), gfx::D3DFMT_X8R8G8B8},
      {x1, gfx::D3DFMT_X1R5G5B5},
      {testsupport::MakeDxtPtx(16, 8, 5, 16, block8), gfx::D3DFMT_DXT1},
      {testsupport::MakeDxtPtx(16, 8, 5, 24, block8), gfx::D3DFMT_DXT1},
      {testsupport::MakeDxtPtx(16, 8, 5, 32, block16), gfx::D3DFMT_DXT5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.format));
    gfx::Texture* t = Load(c.file);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetFormat(), c.format);
    EXPECT_EQ(t->GetLevelCount(), c.file.levels.size());
    ReleaseTexture(t);
  }
  EXPECT_EQ(LiveTextureCount.load(), base_);
}

TEST_F(PtxTest, DamagedFilesLeaveNoTexture) {
  PtxFile good = MakeArgbPtx(16, 16, 3, Pattern);
  std::string bytes = BuildPtx(good);
  std::vector<std::pair<const char*, std::string>> bad;
  for (size_t cut : {size_t(0), size_t(10), size_t(16), size_t(20), size_t(24 + 100), bytes.size() - 1})
    bad.emplace_back("cut", bytes.substr(0, cut));
  auto with = [&](const char* what, auto change) {
    PtxFile f = good;
    change(f);
    bad.emplace_back(what, BuildPtx(f));
  };
  with("level size larger than the level", [](PtxFile& f) { f.levels[1].sizeOverride = 4096; });
  with("level size smaller than the level", [](PtxFile& f) { f.levels[0].sizeOverride = 16; });
  with("stored level with an alternative size", [](PtxFile& f) { f.levels[2].altSize = 8; });
  with("no levels", [](PtxFile& f) { f.levelCountOverride = 0; });
  with("more levels than the chain", [](PtxFile& f) { f.levelCountOverride = 6; });
  with("zero width", [](PtxFile& f) { f.width = 0; });
  with("zero height", [](PtxFile& f) { f.height = 0; });
  with("bit depth 8", [](PtxFile& f) { f.depth = 8; });
  with("compressed depth 8", [](PtxFile& f) { f.compressed = true, f.depth = 8; });
  with("huge width", [](PtxFile& f) { f.width = 0x40000000; });
  // A header that claims the largest texture with no level data behind it is
  // refused before the device makes the (1.4 GB) texture.
  with("header of a 16384x16384 texture and nothing else", [](PtxFile& f) {
    f.width = f.height = 16384;
    f.levelCountOverride = 15;
    f.levels.clear();
  });
  for (const auto& [what, file] : bad) {
    SCOPED_TRACE(testing::Message() << what << " (" << file.size() << " bytes)");
    EXPECT_EQ(LoadBytes(file), nullptr);
    EXPECT_EQ(LiveTextureCount.load(), base_);
  }
  EXPECT_EQ(LoadPtx("missing.PTX", nullptr), nullptr);
}

TEST_F(PtxTest, LoadTextureBuildsThePath) {
  std::filesystem::create_directories(game_ / "Stuff");
  testsupport::WritePtx((game_ / "Stuff/Pic.PTX").string(), MakeArgbPtx(4, 4, 1, Pattern));
  gfx::Texture* a = LoadTexture("pic.tga", "stuff", nullptr);  // any case, extension replaced
  gfx::Texture* b = LoadTexture("Stuff\\Pic.tga", nullptr, nullptr);
  EXPECT_NE(a, nullptr);
  EXPECT_NE(b, nullptr);
  EXPECT_EQ(LoadTexture(std::string(300, 'x').c_str(), "stuff", nullptr), nullptr);
  ReleaseTexture(a);
  ReleaseTexture(b);
}

// A car's texture that is a link to a file outside the game folder is not
// loaded; the line names the link.
TEST_F(PtxTest, ATextureLinkedFromOutsideIsNotLoaded) {
  std::string log;
  DebugLogSetCapture([&](std::string_view line) { log.append(line); });
  testsupport::TempDir outside;
  testsupport::WritePtx((outside.path() / "Paint.PTX").string(), MakeArgbPtx(4, 4, 1, Pattern));
  std::filesystem::create_directories(game_ / "Cars/Demo/Textures");
  std::filesystem::create_symlink(outside.path() / "Paint.PTX", game_ / "Cars/Demo/Textures/Paint.PTX");
  EXPECT_EQ(LoadTexture("paint.tga", "Cars\\Demo\\Textures", nullptr), nullptr);
  EXPECT_EQ(LiveTextureCount.load(), base_);
  EXPECT_NE(log.find("leads outside the game folder through the link \"Cars/Demo/Textures/Paint.PTX\""),
            std::string::npos)
      << log;
  DebugLogSetCapture(nullptr);
}

TEST_F(RendererTest, UtilitiesAndSolidTextures) {
  struct Case {
    uint32_t n, want;
  };
  for (const Case& c : {Case{0, 2}, Case{1, 2}, Case{2, 2}, Case{3, 4}, Case{1024, 1024}, Case{1025, 2048}})
    EXPECT_EQ(NextPowerOfTwo(c.n), c.want) << c.n;

  ASSERT_TRUE(Init());
  for (gfx::Texture* t : {SolidWhiteTexture, FlatNormalTexture}) {
    ASSERT_NE(t, nullptr);
    gfx::D3DLOCKED_RECT lr;
    ASSERT_TRUE(SUCCEEDED(t->LockRect(0, &lr, nullptr, gfx::D3DLOCK_READONLY)));
    const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(lr.pBits) + 3 * lr.Pitch);
    EXPECT_EQ(row[3], t == SolidWhiteTexture ? 0xFFFFFFFFu : 0x808080FFu);
    t->UnlockRect(0);
  }
}

TEST_F(RendererTest, GlobalTexturesLoadWithTheLayoutScriptsBetween) {
  // Only a few of the files exist; the others leave their slots empty.
  for (const char* path :
       {"stdstuff/Font1.PTX", "stdstuff/tachos/combi.PTX", "Traffic/Dirt.PTX", "stdstuff/Noise.PTX"}) {
    std::filesystem::create_directories((game_ / path).parent_path());
    testsupport::WritePtx((game_ / path).string(), MakeArgbPtx(8, 8, 1, Pattern));
  }
  RecordCalls();
  ASSERT_TRUE(Init());
  const std::vector<std::string> expected = {"InitRenderer",      "LoadCombiLayout",   "LoadMapLayout",
                                             "LoadInfoTopLayout", "LoadInfoBtmLayout", "LoadDistInfoLayout",
                                             "LoadEventLayout"};
  EXPECT_EQ(calls_, expected);
  EXPECT_NE(GlobalTextures[kTexFont1], nullptr);
  EXPECT_NE(GlobalTextures[kTexTachoCombi], nullptr);
  EXPECT_NE(GlobalTextures[kTexDirt], nullptr);
  EXPECT_NE(GlobalTextures[kTexNoise], nullptr);
  EXPECT_EQ(GlobalTextures[kTexMap], nullptr);
  EXPECT_EQ(FindGlobalTexture("font1.TGA"), GlobalTextures[kTexFont1]);
  EXPECT_EQ(LiveTextureCount.load(), 6);  // four files and the two solid textures
  ReleaseRenderer();
  EXPECT_EQ(LiveTextureCount.load(), 0);
  EXPECT_EQ(GlobalTextures[kTexFont1], nullptr);
}

// ---- Environment cubes ----

class EnvCubeTest : public RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    ASSERT_TRUE(Init());
    SunCol = 0xFFFFFF;
    AmbCol = 0;
    SunDimmed = false;
  }
  // Texel of level `level`, face `face`, row r, column c.
  static uint32_t Texel(gfx::CubeTexture* cube, gfx::D3DCUBEMAP_FACES face, int level, int r, int c) {
    gfx::D3DLOCKED_RECT lr;
    if (FAILED(cube->LockRect(face, gfx::UINT(level), &lr, nullptr, gfx::D3DLOCK_READONLY)))
      return 0xDEADBEEF;
    uint32_t v = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(lr.pBits) + r * lr.Pitch)[c];
    cube->UnlockRect(face, gfx::UINT(level));
    return v;
  }
  // Points the sun at the centre of texel (r, c) of the +X face of level 0.
  static void SunAtTexel(int r, int c) {
    float u = (float(c) - 31.5f) / 32.0f, v = (float(r) - 31.5f) / 32.0f;
    SunDirection[0] = 1.0f;
    SunDirection[1] = -v;
    SunDirection[2] = -u;
  }
  static void SunAtCornerTexel() { SunAtTexel(0, 0); }
};

TEST_F(EnvCubeTest, SunTexelsOfModes0And3) {
  gfx::CubeTexture* cube = SkyEnvCubes[0];
  ASSERT_NE(cube, nullptr);
  ASSERT_EQ(cube->GetLevelCount(), 5u);
  SunAtCornerTexel();
  GenerateSkyEnvCube(cube, 0, false);
  EXPECT_EQ(Texel(cube, gfx::D3DCUBEMAP_FACE_POSITIVE_X, 0, 0, 0), 0xE5E5E5E5u);  // 229 everywhere
  EXPECT_EQ(Texel(cube, gfx::D3DCUBEMAP_FACE_NEGATIVE_X, 0, 63, 0), 0u);          // facing away: black
  GenerateSkyEnvCube(cube, 3, false);
  EXPECT_EQ(Texel(cube, gfx::D3DCUBEMAP_FACE_POSITIVE_X, 0, 0, 0), 0x97E5E5E5u);  // alpha 151
  // More than 30 degrees from the sun: no disc.
  EXPECT_EQ(Texel(cube, gfx::D3DCUBEMAP_FACE_POSITIVE_X, 0, 63, 63) >> 24, 0u);
  EXPECT_EQ(Texel(cube, gfx::D3DCUBEMAP_FACE_POSITIVE_Y, 0, 32, 32) >> 24, 0u);
  // Every level is written: level 4 is 4 x 4.
  EXPECT_NE(Texel(cube, gfx::D3DCUBEMAP_FACE_POSITIVE_X, 4, 0, 0), 0u);
  // Texels whose direction times the sun's rounds to just above 1 keep the disc.
  for (int c : {7, 9, 15, 22}) {
    SunAtTexel(0, c);
    GenerateSkyEnvCube(cube, 3, false);
    EXPECT_EQ(Texel(cube, gfx::D3DCUBEMAP_FACE_POSITIVE_X, 0, 0, c), 0x97E5E5E5u) << c;
  }
}

// Every texel of every level and face, for each mode with and without the
// ambient colour and the dimmed sun, under suns of several directions and
// colours: a hash of them all, pinned.
TEST_F(EnvCubeTest, EveryTexelOfEveryModeIsPinned) {
  struct Sun {
    float x, y, z;
    uint32_t sun, amb;
  };
  const Sun suns[] = {
      {0.3f, 0.8f, -0.5f, 0xFFFFFF, 0x000000}, {1.0f, -0.0302734f, 0.984375f, 0xFFC080, 0x204060},
      {0.0f, -1.0f, 0.0f, 0x80FF10, 0xFFFFFF}, {-2.0f, 0.1f, 7.0f, 0xFFFFFF, 0x102030},
      {0.0f, 0.0f, 0.0f, 0xFFFFFF, 0x406080},  {1e-20f, 3e-20f, -2e-20f, 0x7F7F7F, 0x010203}};
  uint64_t h = 14695981039346656037ull;
  auto add = [&h](uint32_t v) {
    for (int i = 0; i < 4; ++i) h = (h ^ ((v >> (8 * i)) & 0xFF)) * 1099511628211ull;
  };
  for (gfx::CubeTexture* cube : {SkyEnvCubes[0], StaticEnvCube}) {
    ASSERT_NE(cube, nullptr);
    for (const Sun& sun : suns)
      for (bool dimmed : {false, true})
        for (int mode = 0; mode < 4; ++mode)
          for (bool ambient : {false, true}) {
            SunDirection[0] = sun.x;
            SunDirection[1] = sun.y;
            SunDirection[2] = sun.z;
            SunCol = sun.sun;
            AmbCol = sun.amb;
            SunDimmed = dimmed;
            GenerateSkyEnvCube(cube, mode, ambient);
            for (int face = 0; face < 6; ++face)
              for (gfx::UINT level = 0; level < cube->GetLevelCount(); ++level) {
                const auto f = gfx::D3DCUBEMAP_FACES(face);
                gfx::D3DLOCKED_RECT lr;
                ASSERT_TRUE(SUCCEEDED(cube->LockRect(f, level, &lr, nullptr, gfx::D3DLOCK_READONLY)));
                const int n = 64 >> level;
                for (int r = 0; r < n; ++r)
                  for (int c = 0; c < n; ++c)
                    add(reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(lr.pBits) +
                                                          r * lr.Pitch)[c]);
                cube->UnlockRect(f, level);
              }
          }
  }
  EXPECT_EQ(h, 0x71bc1d30e4c7ba01ull) << std::hex << h;
}

// Cubes of terms made before are copied from the kept texels: the copy is
// the cube a new computation gives, and a change of any one term (sun
// direction, sun or ambient colour, dimming, mode, ambient on or off) makes
// a new cube instead of the kept one.
TEST_F(EnvCubeTest, KeptCubesAreTheCubesOfTheirTermsOnly) {
  auto texels = [](gfx::CubeTexture* cube) {
    std::vector<uint32_t> out;
    for (int face = 0; face < 6; ++face)
      for (gfx::UINT level = 0; level < cube->GetLevelCount(); ++level) {
        const auto f = gfx::D3DCUBEMAP_FACES(face);
        gfx::D3DLOCKED_RECT lr;
        EXPECT_TRUE(SUCCEEDED(cube->LockRect(f, level, &lr, nullptr, gfx::D3DLOCK_READONLY)));
        const int n = 64 >> level;
        for (int r = 0; r < n; ++r) {
          const auto* row =
              reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(lr.pBits) + r * lr.Pitch);
          out.insert(out.end(), row, row + n);
        }
        cube->UnlockRect(f, level);
      }
    return out;
  };
  struct Terms {
    float x, y, z;
    uint32_t sun, amb;
    bool dimmed;
    int mode;
    bool ambient;
  };
  const Terms base{0.3f, 0.8f, -0.5f, 0xFFC080, 0x204060, false, 1, true};
  auto make = [&](const Terms& t, gfx::CubeTexture* cube) {
    SunDirection[0] = t.x, SunDirection[1] = t.y, SunDirection[2] = t.z;
    SunCol = t.sun, AmbCol = t.amb, SunDimmed = t.dimmed;
    GenerateSkyEnvCube(cube, t.mode, t.ambient);
    return texels(cube);
  };
  struct Change {
    const char* what;
    Terms terms;
  } changes[] = {
      {"sun x", {0.31f, 0.8f, -0.5f, 0xFFC080, 0x204060, false, 1, true}},
      {"sun z", {0.3f, 0.8f, -0.49f, 0xFFC080, 0x204060, false, 1, true}},
      {"sun colour", {0.3f, 0.8f, -0.5f, 0xFFC081, 0x204060, false, 1, true}},
      {"ambient colour", {0.3f, 0.8f, -0.5f, 0xFFC080, 0x214060, false, 1, true}},
      {"dimmed", {0.3f, 0.8f, -0.5f, 0xFFC080, 0x204060, true, 1, true}},
      {"mode", {0.3f, 0.8f, -0.5f, 0xFFC080, 0x204060, false, 0, true}},
      {"no ambient", {0.3f, 0.8f, -0.5f, 0xFFC080, 0x204060, false, 1, false}},
  };
  gfx::CubeTexture* a = SkyEnvCubes[0];
  gfx::CubeTexture* b = SkyEnvCubes[1];
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  const std::vector<uint32_t> first = make(base, a);
  for (const Change& c : changes) {
    const std::vector<uint32_t> changed = make(c.terms, b);
    EXPECT_NE(changed, first) << c.what;
    // Made anew into the other cube, then kept: both the same.
    EXPECT_EQ(make(c.terms, a), changed) << c.what;
    EXPECT_EQ(make(base, b), first) << c.what;
  }
}

TEST_F(EnvCubeTest, DimmedSunAmbientAndGlow) {
  gfx::CubeTexture* cube = SkyEnvCubes[4];
  SunAtCornerTexel();
  AmbCol = 0x204060;
  GenerateSkyEnvCube(cube, 0, true);
  // Facing away from the sun only the ambient colour shows: 0.9 * byte.
  uint32_t away = Texel(cube, gfx::D3DCUBEMAP_FACE_NEGATIVE_X, 0, 63, 0);
  EXPECT_EQ((away >> 16) & 0xFF, 28u);  // 0x20 / 255 * 0.9 * 255 = 28.8
  EXPECT_EQ((away >> 8) & 0xFF, 57u);
  EXPECT_EQ(away & 0xFF, 86u);
  SunDimmed = true;
  AmbCol = 0;
  GenerateSkyEnvCube(cube, 2, false);
  // Mode 2 towards the sun: colour (1 + 1) / 2 * 0.9 * 0.33, alpha 0.77 * 0.1.
  uint32_t sun = Texel(cube, gfx::D3DCUBEMAP_FACE_POSITIVE_X, 0, 0, 0);
  EXPECT_EQ(sun & 0xFF, 75u);
  EXPECT_EQ(sun >> 24, 19u);
}

TEST_F(EnvCubeTest, TargetCubeIsClearedAndOneLevelCubeFromACross) {
  // The environment cube target is not A8R8G8B8: filling clears it.
  ASSERT_NE(EnvCubeTarget, nullptr);
  GenerateSkyEnvCube(EnvCubeTarget, 3, false);

  ASSERT_NE(StaticEnvCube, nullptr);
  GenerateSkyEnvCube(StaticEnvCube, 3, false);
  uint32_t alphaBefore = Texel(StaticEnvCube, gfx::D3DCUBEMAP_FACE_POSITIVE_X, 0, 5, 7) & 0xFF000000u;
  // A cross whose texels carry the cell and position.
  testsupport::TgaImage img;
  img.width = 192;
  img.height = 256;
  img.bits = 24;
  img.argb.resize(192 * 256);
  for (uint32_t y = 0; y < 256; ++y)
    for (uint32_t x = 0; x < 192; ++x)
      img.argb[y * 192 + x] = ((y / 64) * 3 + x / 64) << 16 | (y % 64) << 8 | (x % 64);
  game_.Write("Env_Cube.TGA", testsupport::BuildTga(img));
  LoadEnvCubeTga("Env_Cube.TGA");
  struct Case {
    gfx::D3DCUBEMAP_FACES face;
    uint32_t cell;
    bool turned;
  };
  for (const Case& c :
       {Case{gfx::D3DCUBEMAP_FACE_POSITIVE_Y, 1, false}, Case{gfx::D3DCUBEMAP_FACE_NEGATIVE_X, 3, false},
        Case{gfx::D3DCUBEMAP_FACE_POSITIVE_Z, 4, false}, Case{gfx::D3DCUBEMAP_FACE_POSITIVE_X, 5, false},
        Case{gfx::D3DCUBEMAP_FACE_NEGATIVE_Y, 7, false}, Case{gfx::D3DCUBEMAP_FACE_NEGATIVE_Z, 10, true}}) {
    SCOPED_TRACE(int(c.face));
    uint32_t v = Texel(StaticEnvCube, c.face, 0, 5, 7);
    uint32_t r = c.turned ? 58 : 5, col = c.turned ? 56 : 7;
    EXPECT_EQ(v & 0xFFFFFF, c.cell << 16 | r << 8 | col);
  }
  EXPECT_EQ(Texel(StaticEnvCube, gfx::D3DCUBEMAP_FACE_POSITIVE_X, 0, 5, 7) & 0xFF000000u, alphaBefore);

  // A picture one row short changes nothing.
  uint32_t kept = Texel(StaticEnvCube, gfx::D3DCUBEMAP_FACE_POSITIVE_Z, 0, 0, 0);
  img.height = 255;
  img.argb.resize(192 * 255, 0xFFFFFFFFu);
  game_.Write("Env_Cube.TGA", testsupport::BuildTga(img));
  LoadEnvCubeTga("Env_Cube.TGA");
  EXPECT_EQ(Texel(StaticEnvCube, gfx::D3DCUBEMAP_FACE_POSITIVE_Z, 0, 0, 0), kept);
}

}  // namespace

namespace {

struct CountingHudElement : HUDElement {
  explicit CountingHudElement(HUDList* list) { list->Insert(this, nullptr); }
  void WarmUp() override { ++warmed; }
  int warmed = 0;
};

// The warm-up reaches the HUD elements of every view list (through the
// hook the game installs), each once.
TEST_F(RendererTest, WarmUpTakesTheHudElementsOfEveryView) {
  ASSERT_TRUE(Init());
  CountingHudElement first(&Views[0].ViewHud), second(&Views[0].ViewHud), mirror(&Views[1].ViewHud),
      split(&Views[4].ViewHud);
  WarmUpResources();
  EXPECT_EQ(first.warmed, 1);
  EXPECT_EQ(second.warmed, 1);
  EXPECT_EQ(mirror.warmed, 1);
  EXPECT_EQ(split.warmed, 1);
}

}  // namespace
