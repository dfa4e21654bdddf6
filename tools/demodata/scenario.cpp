// The demo scenario "Scenarios\Demo\V1\": 4 x 4 terrain cells of gentle
// hills with grass and a scrolling asphalt material, houses with smoking
// chimneys, pylons, crates with smoke rising behind them, road-side posts
// and bushes with their models, collision files and view distances, trees
// and a forest of impostor trees (kept back from the race roads: they stand
// round the town),
// lamps, a named pylon, sky colours, the start view, a shadow map, an
// environment cube, cloud pictures, a turning sign and a platform that
// travels a loop (key-path objects), a named door and a named explosive
// barrel for the mission scripts, a fence that breaks apart, an
// added-object file of crates, crates on the circuit, a road loop (lanes, junction connectors and
// transitions) with its race line and checkpoint gates, the roads of a town (traffic.cpp), posts and
// direction-arrow signs along the track, a route, a train and a helicopter
// path, grass for every detail level and the scenario's lighting file.
// WriteScenario takes the steps in order; most of them are written in the
// scenario_*.cpp files (scenario.h).
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "demodata.h"
#include "frame/math3d.h"
#include "scenario.h"
#include "traffic.h"
#include "writers/grass_writer.h"
#include "writers/prc_writer.h"
#include "writers/ptx_writer.h"
#include "writers/tga_writer.h"

namespace demodata::scenario {
namespace {

// The static environment cube: a 192 x 256 vertical cross, sky blue above
// the horizon and green-brown below it.
std::string EnvironmentCube() {
  testsupport::TgaImage image;
  image.width = 192;
  image.height = 256;
  image.bits = 24;
  image.argb.resize(192 * 256);
  for (uint32_t y = 0; y < 256; ++y)
    for (uint32_t x = 0; x < 192; ++x) {
      const uint32_t row = y / 64;
      const bool sky = row == 0 || (row == 1 && y % 64 < 32);
      image.argb[y * 192 + x] = sky ? 0xFF80A8E0 - (y % 64) * 0x010100 : 0xFF506030;
    }
  return testsupport::BuildTga(image);
}

float Hills(float x, float z) {
  return 30.0f * std::sin(x / 900.0f) + 20.0f * std::cos(z / 1100.0f);
}

// The cloud pictures of the sky dome: white clouds over a clear sky, their
// cover (alpha) thinning towards the horizon (v 0.8) and gone below it.
std::string Clouds(int seed) {
  auto texel = [seed](uint32_t x, uint32_t y, uint32_t level) {
    const float size = float(64 >> level);
    const float u = (float(x) + 0.5f) / size, v = (float(y) + 0.5f) / size;
    const float a = 6.2831853f * u;
    float n = 0.0f;
    for (int k = 1; k <= 3; ++k)
      n += std::sin(a * float(k + seed) + v * 17.0f * float(k)) *
           std::cos(v * 23.0f / float(k) + float(seed * k)) / float(k);
    const float horizon = std::fmax(0.0f, 1.0f - v / 0.8f);
    const float cover = std::fmin(1.0f, std::fmax(0.0f, n * 0.9f + 0.1f)) * std::sqrt(horizon);
    const uint32_t shade = uint32_t(225.0f + 30.0f * std::sin(a * 3.0f + v * 9.0f));
    return uint32_t(cover * 255.0f) << 24 | shade << 16 | shade << 8 | std::min<uint32_t>(255, shade + 10);
  };
  return testsupport::BuildPtx(testsupport::MakeArgbPtx(64, 64, 7, texel));
}

// How much of the road loop (200 units inside the grid's edge, its corners
// rounded on 30 m, its asphalt full to 15 units inside its half width and
// soft to 15 beyond it) lies at (x, z), 0 to 1.
float RoadShare(float x, float z, float loopX, float loopZ) {
  constexpr float kCorner = kLoopCorner;
  const float ax = std::fabs(x), az = std::fabs(z);
  float d;
  if (ax > loopX - kCorner && az > loopZ - kCorner)
    d = std::fabs(std::hypot(ax - (loopX - kCorner), az - (loopZ - kCorner)) - kCorner);
  else
    d = std::fmin(az <= loopZ + demodata::kLoopHalfWidth ? std::fabs(ax - loopX) : 1e9f,
                  ax <= loopX + demodata::kLoopHalfWidth ? std::fabs(az - loopZ) : 1e9f);
  return std::fmin(1.0f, std::fmax(0.0f, (demodata::kLoopHalfWidth + 15.0f - d) / 30.0f));
}

// How much of the circuit's asphalt (full to 70 units from its line, soft to
// 100: the widest lane and a car's half-width) lies at (x, z), 0 to 1.
float CircuitShare(float x, float z, const testsupport::TrkFile& circuit) {
  float nearest = 1e9f;
  const auto& pts = circuit.points;
  for (size_t i = 0; i + 1 < pts.size(); ++i) {
    const float ax = pts[i].pos[0], az = pts[i].pos[2];
    const float ex = pts[i + 1].pos[0] - ax, ez = pts[i + 1].pos[2] - az;
    const float len2 = ex * ex + ez * ez;
    const float u = len2 > 0.0f ? std::clamp(((x - ax) * ex + (z - az) * ez) / len2, 0.0f, 1.0f) : 0.0f;
    nearest = std::fmin(nearest, std::hypot(x - ax - ex * u, z - az - ez * u));
  }
  return std::fmin(1.0f, std::fmax(0.0f, (100.0f - nearest) / 30.0f));
}

// The grass picture: two tufts side by side (five blades on the left, three
// on the right), dark at the foot and light at the tips, clear between the
// blades.
std::string GrassTufts() {
  auto texel = [](uint32_t x, uint32_t y, uint32_t level) {
    const float n = float(32u >> level);
    const float u = (float(x) + 0.5f) / n, v = (float(y) + 0.5f) / n;  // v 0 at the top
    const bool left = u < 0.5f;
    const float h = left ? u * 2.0f : (u - 0.5f) * 2.0f;
    const int blades = left ? 5 : 3;
    bool lit = false;
    for (int b = 0; b < blades && !lit; ++b) {
      const float tip = 0.05f + 0.15f * float((b * 7) % 3);
      if (v < tip) continue;
      const float along = (1.0f - v) / (1.0f - tip);  // 0 at the foot, 1 at the tip
      const float centre =
          (float(b) + 0.5f) / float(blades) + (float(b) - float(blades - 1) / 2) * 0.06f * along;
      lit = std::fabs(h - centre) < 0.1f * (1.0f - along) + 0.02f;
    }
    const float k = 1.0f - v;
    const uint32_t r = uint32_t(40 + 60 * k), g = uint32_t(70 + 90 * k), b = uint32_t(20 + 30 * k);
    return (lit ? 0xFFu : 0u) << 24 | r << 16 | g << 8 | b;
  };
  return testsupport::BuildPtx(testsupport::MakeArgbPtx(32, 32, 6, texel));
}

// The grass of one density level: 20 tufts per level in every 256-unit cell
// of the 16 x 16 grid, off the road, standing on the hills.
testsupport::GrassFile DemoGrass(int level, float loopX, float loopZ, const testsupport::TrkFile& circuit) {
  testsupport::GrassFile f = testsupport::MakeGrassFile(16, 16, 2, 0);
  f.types = {testsupport::GrassTypeRecord{0.0f, 0.0f, 0.5f, 1.0f, 14.0f, 16.0f},
             testsupport::GrassTypeRecord{0.5f, 0.0f, 1.0f, 1.0f, 10.0f, 12.0f}};
  f.cells.clear();
  uint32_t n = 0;
  for (uint32_t row = 0; row < f.height; ++row) {
    for (uint32_t column = 0; column < f.width; ++column) {
      const int32_t first = int32_t(f.instances.size());
      for (int k = 0; k < 20 * level; ++k, ++n) {
        uint32_t h = n * 2654435761u;
        h ^= h >> 15;
        testsupport::GrassInstanceRecord s;
        s.position[0] = testsupport::GrassCellX(f.width, column) + float(h % 256);
        s.position[2] = testsupport::GrassCellZ(f.height, row) + float((h >> 8) % 256);
        if (RoadShare(s.position[0], s.position[2], loopX, loopZ) > 0 ||
            CircuitShare(s.position[0], s.position[2], circuit) > 0)
          continue;
        s.position[1] = Hills(s.position[0], s.position[2]);
        s.type = uint8_t(h >> 16 & 1);
        s.size = uint8_t(h >> 20 & 15);
        s.lit = uint16_t((5 + (h >> 24 & 3)) << 10 | 14 << 5 | 3 | ((h >> 27) % 6 == 0 ? 0x8000 : 0));
        s.ambient = uint16_t(3 << 10 | 7 << 5 | 2);
        f.instances.push_back(s);
      }
      f.cells.push_back(testsupport::GrassCellRecord{first, int32_t(f.instances.size()) - first});
    }
  }
  f.budget = 8000;
  return f;
}

// The ground: one material of three layers (grass, the asphalt of the road
// loop and of the circuit where the vertices' first weight says, patches of earth by the
// second), the layers' coordinates as the tree writer made them.
void PaintGround(testsupport::ScenarioTree& t, const testsupport::TrkFile& circuit) {
  auto& qad = t.set.qad;
  qad.textureNames.push_back("Erde01");
  testsupport::QadTexChunk ground;
  ground.shading = 0x00;   // kind 0
  ground.textures[0] = 0;  // Gras01
  ground.textures[1] = 1;  // Asphalt01
  ground.textures[2] = uint16_t(qad.textureNames.size() - 1);
  const float params[8] = {1, 1, 0, 0, 0, 0, 0, 0};  // the asphalt as it is
  std::copy(params, params + 8, ground.pixelParams);
  ground.keys[0] = ground.keys[1] = 1;
  qad.texChunks[0] = ground;
  for (auto& chunk : qad.quadChunks) chunk.texChunk = 0;
  // The road loop runs 200 units inside the grid's edge.
  const float loopX = float(qad.width) * 512.0f - 200.0f, loopZ = float(qad.height) * 512.0f - 200.0f;
  for (auto& slot : t.set.geo.slots)
    for (auto& v : slot) {
      const float road = std::fmax(RoadShare(v.x, v.z, loopX, loopZ), CircuitShare(v.x, v.z, circuit));
      const float earth =
          std::fmin(1.0f, std::fmax(0.0f, std::sin(v.x / 310.0f) * std::cos(v.z / 270.0f) * 2.0f - 1.0f));
      v.weights = uint32_t(earth * 255.0f) << 8 | uint32_t(road * 255.0f);
    }
}

// The start view: above the crates' corner, looking across them with the
// sun to the left, so their shadows fall into the picture.
void StartView(testsupport::ScenarioTree& t) {
  const float eye[3] = {1560.0f, Hills(1560.0f, 1440.0f) + 45.0f, 1440.0f};
  const float at[3] = {1360.0f, Hills(1360.0f, 1700.0f), 1700.0f};
  const float toward[3] = {at[0] - eye[0], at[1] - eye[1], at[2] - eye[2]};
  auto& lvl = t.set.lvl;
  // A low afternoon sun from the right: the crates' shadows fall across
  // the picture.
  lvl.sun[0] = 0.75f;
  lvl.sun[1] = 0.3f;
  lvl.sun[2] = 0.45f;
  for (int i = 0; i < 3; ++i) lvl.position[i] = eye[i];
  MatrixLookDir3(lvl.rotation, toward);
}

// The key paths: the sign turning on its post in front of the start view,
// and the platform travelling a loop behind the bushes, leaning into its
// curves.
void KeyPaths(testsupport::ScenarioTree& t) {
  auto& sni = t.set.sni;
  const float sx = 1470.0f, sz = 1610.0f;
  sni.objects = {testsupport::SniObject{1, 6, 0, 3, "Schild", 100, 100, 20, 0},
                 testsupport::SniObject{6, 7, 1, 2, "Plattform", 100, 100, 20, 0}};
  sni.keys = {{sx, Hills(sx, sz), sz, 0, 25}};
  const float loop[][2] = {{1150, 1850}, {1330, 1800}, {1480, 1880},
                           {1460, 1990}, {1300, 2010}, {1160, 1960}};
  for (const auto& k : loop) sni.keys.push_back({k[0], Hills(k[0], k[1]) + 6.0f, k[1], 30, 0});
}

void WriteScenario(const demodata::Tree& tree) {
  testsupport::ScenarioSetOptions options;
  options.width = 4;
  options.height = 4;
  options.patches = 16;
  options.terrainHeight = Hills;
  testsupport::ScenarioTree t = testsupport::MakeScenarioTree(options);
  WriteObjects(t, Hills);
  KeyPaths(t);
  FitTrackOneToTheRoad(t, Hills);
  CareerPlaces(t, Hills);
  MissionCourses(t, Hills);
  WriteTrackObjects(t, Hills);
  WriteWorldObjects(t, Hills);
  demodata::AddTownRoads(t, Hills);
  KeepSceneryOffTheRoads(t, Hills);
  KeepTrackOneClear(t);
  StartTrackOneOnTheStraight(t);
  const testsupport::TrkFile circuit = WriteCircuit(t, Hills);
  KeepTreesBackFromTheRaceRoads(t, circuit, Hills);
  WriteCircuitCrates(t, circuit, Hills);
  AmbientSounds(t, circuit, Hills);
  demodata::AddRailLines(t, Hills);
  PaintGround(t, circuit);
  StartView(t);

  // Ground textures with a pattern, grass sprites, sky pictures.
  for (auto& [path, bytes] : t.extra) {
    if (path == kScenarioDir + "Textures/Gras01.PTX") bytes = Checker(0x407830, 8);
    if (path == kScenarioDir + "Textures/Asphalt01.PTX") bytes = Checker(0x505458, 16);
    if (path.find("Extra/Gras") != std::string::npos) bytes = GrassTufts();
    if (path.find("Clouds/hemispherical_") != std::string::npos)
      bytes = Clouds(std::atoi(path.c_str() + path.find('_') + 1));
  }
  t.extra.emplace_back(kScenarioDir + "Textures/Erde01.PTX", Checker(0x705030, 4));
  t.extra.emplace_back(kScenarioDir + "Extra/Env_Cube.TGA", EnvironmentCube());
  for (const auto& [path, bytes] : t.Files()) demodata::WriteFile(tree.game, path, bytes);
  // Grass: more of it at each detail level.
  const float loopX = float(t.set.qad.width) * 512.0f - 200.0f,
              loopZ = float(t.set.qad.height) * 512.0f - 200.0f;
  for (int level = 1; level <= 4; ++level)
    demodata::WriteFile(tree.game, kScenarioDir + "Demo.ro" + std::to_string(level),
                        testsupport::BuildGrass(DemoGrass(level, loopX, loopZ, circuit)));
  // A warm late-afternoon look.
  demodata::WriteFile(
      tree.game, kScenarioDir + "Demo_00.prc",
      testsupport::BuildPrc(
          {testsupport::PrcFloat("Exposure", 0.55f), testsupport::PrcFloat("SunLevel", 1.6f),
           testsupport::PrcFloat("FogLevel", 0.25f), testsupport::PrcFloat("SkyLevel", 0.85f),
           testsupport::PrcFloat("AmbLevel", 6.0f), testsupport::PrcFloat(" AmbLObj", 0.45f)}));
  demodata::WriteFile(tree.game, "stdstuff/ObjViewDists.lc",
                      "-- View distances of the scenario object types (tenths of world units).\n"
                      "Haus01 = { 800, 500 }\n"
                      "Pylon01 = { 300, 150 }\n"
                      "Crate = { 400, 200 }\n"
                      "Leitpfosten = { 250 }\n"
                      "Startz = { 0, 600 }\n"
                      "Busch01 = { 200 }\n"
                      "Richtungspf = { 600, 300 }\n"
                      "Tor01 = { 600, 300 }\n"
                      "Fass01 = { 400, 200 }\n"
                      "Zaun01 = { 400, 200 }\n");
}

Registrar g_Scenario(50, "scenario", WriteScenario);

}  // namespace
}  // namespace demodata::scenario
