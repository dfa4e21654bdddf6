/*
 * Generates a complete small scenario from a few options and lists its files as path and content
 * pairs. MakeScenarioSet lays out the terrain cell by cell, then uses the finished cells to place
 * objects and lights, and last adds sky, start view, shadow map and key paths. One height function
 * feeds the terrain, its normals, the objects, the camera and the shadow map, so they agree on
 * where the ground is. Files only builds strings in memory; writing them is up to the caller.
 */
#include "writers/scenario_set_writer.h"

#include <algorithm>
#include <cmath>

namespace testsupport {

namespace {

constexpr float kCell = 1024.0f;
constexpr float kSubCell = 256.0f;

// Gentle hills between -35 and 35 units; the origin lies at 15.
float DefaultHeight(float x, float z) {
  return 20.0f * std::sin(x / 700.0f) + 15.0f * std::cos(z / 900.0f);
}

// World units one repeat of a ground texture and of its detail layer covers.
constexpr float kTextureSpan = 256.0f;
// With these spans a 1024-unit cell shows 4 repeats of the ground texture and 16 of the detail
// layer along each side.
constexpr float kDetailSpan = 64.0f;

// The terrain's normal at (x, z) from the slope of the height function,
// packed as the level renderer reads it (x, y, z in red, green and blue).
uint32_t PackedNormal(const std::function<float(float, float)>& height, float x, float z) {
  // Central differences over 8 units. At the terrain's rim this samples up to 4 units outside, so
  // a custom height function must give sensible values there too.
  const float e = 4.0f;
  const float dx = (height(x + e, z) - height(x - e, z)) / (2 * e);
  const float dz = (height(x, z + e) - height(x, z - e)) / (2 * e);
  const float l = std::sqrt(dx * dx + 1 + dz * dz);
  // Maps -1..1 to 0..255, with 0 rounding to 128; flat ground therefore packs to 0xFF80FF80.
  auto byte = [](float c) { return uint32_t(std::lround((c * 0.5f + 0.5f) * 255.0f)); };
  return 0xFF000000u | byte(-dx / l) << 16 | byte(1 / l) << 8 | byte(-dz / l);
}

// Quaternion of a turn by `angle` about the vertical axis.
void YawQuat(float* q, float angle) {
  q[0] = 0;
  q[1] = std::sin(angle * 0.5f);
  q[2] = 0;
  // The scalar part is last: angle 0 gives (0, 0, 0, 1).
  q[3] = std::cos(angle * 0.5f);
}

}  // namespace

// Ends in a slash because Files appends names directly; name "Demo" and variant 1 give
// "Scenarios/Demo/V1/".
std::string ScenarioSet::Folder() const {
  return "Scenarios/" + name + "/V" + std::to_string(variant) + "/";
}

std::vector<std::pair<std::string, std::string>> ScenarioSet::Files() const {
  const std::string dir = Folder();
  return {
      {dir + name + ".sky", BuildSky(skyLines)},
      {dir + name + ".lvl", BuildLvl(lvl)},
      {dir + name + ".geo", BuildGeo(geo)},
      {dir + name + ".qad", BuildQad(qad)},
      {dir + name + ".sni", BuildSni(sni)},
      {dir + "Extra/ShdwMap.smp", BuildShadowMap(shadowMap)},
      {dir + "Colli/ColliList", BuildColliList(colliList)},
  };
}

ScenarioSet MakeScenarioSet(const ScenarioSetOptions& o) {
  ScenarioSet s;
  s.name = o.name;
  s.variant = o.variant;
  auto height = o.terrainHeight ? o.terrainHeight : DefaultHeight;
  // Sizes are rounded up to even so that half the width and height are whole cells and the terrain
  // is centred on the origin: width 3 becomes 4, with columns starting at x = -2048. At most 255
  // patches per side gives 256 x 256 vertices, whose highest index, 65535, still fits 16 bits.
  const uint32_t W = (o.width + 1) & ~1u, H = (o.height + 1) & ~1u,
                 n = std::clamp<uint32_t>(o.patches, 1, 255);
  const uint32_t trianglesPerCell = 2 * n * n;
  const int32_t halfW = int32_t(W / 2), halfH = int32_t(H / 2);

  // ---- Terrain: one slot per cell, a regular grid of squares.
  GeoFile& geo = s.geo;
  QadFile& qad = s.qad;
  geo.dataVersion = o.dataVersion;
  qad.dataVersion = o.dataVersion;
  qad.width = W;
  qad.height = H;
  qad.triangleCount = W * H * trianglesPerCell;
  // Each cell holds 4 x 4 collision cells of 256 units, hence the factor 16.
  std::vector<std::vector<GridGroup>> grid(size_t(W) * H * 16);
  const int32_t subW = int32_t(W) * 4, subH = int32_t(H) * 4;
  for (uint32_t row = 0; row < H; ++row) {
    for (uint32_t col = 0; col < W; ++col) {
      const uint32_t cell = row * W + col;
      const float x0 = float(int32_t(col) - halfW) * kCell, z0 = float(int32_t(row) - halfH) * kCell;
      std::vector<GeoVertex>& slot = geo.slots[cell];
      float cellMin = 1e30f, cellMax = -1e30f;
      for (uint32_t j = 0; j <= n; ++j) {
        for (uint32_t i = 0; i <= n; ++i) {
          GeoVertex v;
          // Multiplying before dividing makes the last vertex land exactly 1024 units on, where
          // the next cell's first one stands, so neighbouring cells meet without a gap although
          // each has its own vertices.
          v.x = x0 + kCell * float(i) / float(n);
          v.z = z0 + kCell * float(j) / float(n);
          v.y = height(v.x, v.z);
          v.normal = PackedNormal(height, v.x, v.z);
          // Taken from world coordinates rather than from the cell's corner, so the textures run
          // on across cell borders.
          v.uv0[0] = v.x / kTextureSpan;
          v.uv0[1] = v.z / kTextureSpan;
          v.uv1[0] = v.x / kDetailSpan;
          v.uv1[1] = v.z / kDetailSpan;
          cellMin = std::min(cellMin, v.y);
          cellMax = std::max(cellMax, v.y);
          slot.push_back(v);
        }
      }
      for (uint32_t j = 0; j < n; ++j) {
        for (uint32_t i = 0; i < n; ++i) {
          // Indices count within the cell's own slot. For n = 2 the first square has a = 0, b = 1,
          // c = 3 and d = 4, giving triangles (0, 3, 1) and (1, 3, 4), which share the edge b-c
          // and wind the same way.
          const uint16_t a = uint16_t(j * (n + 1) + i), b = uint16_t(a + 1), c = uint16_t(a + n + 1),
                         d = uint16_t(c + 1);
          const uint16_t tris[2][3] = {{a, c, b}, {b, c, d}};
          for (int t = 0; t < 2; ++t) {
            const uint16_t local = uint16_t((j * n + i) * 2 + uint32_t(t));
            float lo[2] = {1e30f, 1e30f}, hi[2] = {-1e30f, -1e30f};
            for (uint16_t index : tris[t]) {
              geo.indices.push_back(index);
              lo[0] = std::min(lo[0], slot[index].x);
              hi[0] = std::max(hi[0], slot[index].x);
              lo[1] = std::min(lo[1], slot[index].z);
              hi[1] = std::max(hi[1], slot[index].z);
            }
            // Every 256-unit collision cell the triangle's box touches.
            const int32_t c0 = std::max(0, int32_t(std::floor(lo[0] / kSubCell)) + subW / 2);
            const int32_t c1 = std::min(subW - 1, int32_t(std::floor(hi[0] / kSubCell)) + subW / 2);
            const int32_t r0 = std::max(0, int32_t(std::floor(lo[1] / kSubCell)) + subH / 2);
            const int32_t r1 = std::min(subH - 1, int32_t(std::floor(hi[1] / kSubCell)) + subH / 2);
            for (int32_t r = r0; r <= r1; ++r) {
              for (int32_t c = c0; c <= c1; ++c) {
                std::vector<GridGroup>& list = grid[size_t(r) * size_t(subW) + size_t(c)];
                // Looking at the last group is enough because terrain cells are handled one after
                // another; a group for this cell, if there is one, is at the back. Interleaving
                // cells would split their triangles over several groups.
                if (list.empty() || list.back().quad != cell) list.push_back(GridGroup{uint16_t(cell), {}});
                list.back().triangles.push_back(local);
              }
            }
          }
        }
      }
      QadCell q;
      // Holds because indices are appended in the same cell order, 2 * n * n triangles each: with
      // n = 2, cell 3 starts at triangle 24.
      q.firstTriangle = cell * trianglesPerCell;
      q.firstQuadChunk = cell;
      q.quadChunkCount = 1;
      q.sphere[0] = x0 + kCell / 2;
      q.sphere[1] = (cellMin + cellMax) / 2;
      q.sphere[2] = z0 + kCell / 2;
      // Distance from the centre to a corner of the cell's box: half the ground diagonal combined
      // with half the height range. A flat cell gets about 724.
      q.sphere[3] = std::sqrt(2 * 512.0f * 512.0f + (cellMax - cellMin) * (cellMax - cellMin) / 4);
      q.terrainChunk = uint16_t(cell);
      qad.cells.push_back(q);
      // W is even, so cell % 2 equals the column's parity and the value alternates in stripes
      // along x.
      qad.quadChunks.push_back(
          QadQuadChunk{cell * trianglesPerCell, trianglesPerCell, uint16_t(cell % 2), 0});
    }
  }
  qad.grid = BuildSceneryGrid(W, H, grid);

  // ---- Materials: two ground textures, the second one scrolling.
  qad.textureNames = {"Gras01", "Asphalt01"};
  QadTexChunk ground;
  ground.shading = 0x10;
  QadTexChunk road = ground;
  // Points the texture entries at "Asphalt01", index 1 in textureNames; texAnim 1 goes with the
  // texAnims[1] settings below.
  for (uint16_t& t : road.textures) t = 1;
  road.texAnim = 1;
  qad.texChunks = {ground, road};
  qad.texAnims[1].settings[0] = 0;      // scroll along u
  qad.texAnims[1].settings[2] = 1;      // first matrix
  qad.texAnims[1].settings[3] = 10000;  // ms per cycle
  qad.materials = {QadMaterial{"Gras", {80, 100, 100, 0, 1, 1}, 0, 0, 0},
                   QadMaterial{"Asphalt", {100, 100, 100, 0, 0, 1}, 0, 0, 0}};
  qad.materialMap[1] = 1;

  // ---- Objects, stored cell by cell.
  qad.types = {QadObjectType{"Haus01", 0, 0, 0, "", ""},
               QadObjectType{"Pylon01", 0, 2, 0, "Pylon_hit", "Pylon_fall"},
               QadObjectType{"Startz", 0, 0, 0, "", ""}, QadObjectType{"XYTree01", 16, 0, 0, "", ""}};
  auto place = [&](uint16_t type, float x, float z, float angle, uint16_t shadow) {
    QadPlacedObject p;
    p.type = type;
    p.position[0] = x;
    p.position[1] = height(x, z);
    p.position[2] = z;
    YawQuat(p.orientation, angle);
    p.yaw = -angle;  // the older record's yaw turns the other way
    p.shadow = shadow;
    qad.placed.push_back(p);
  };
  auto light = [&](uint32_t kind, float x, float y, float z, uint32_t colour, float param) {
    QadLight l;
    l.kind = kind;
    l.params[0] = param;
    l.colour = colour;
    l.transform[12] = x;
    l.transform[13] = y;
    l.transform[14] = z;
    qad.lights.push_back(l);
  };
  for (uint32_t cell = 0; cell < W * H; ++cell) {
    QadCell& q = qad.cells[cell];
    const float cx = q.sphere[0], cz = q.sphere[2];
    // Start index and count describe one unbroken run, so everything for a cell must be placed
    // between these two assignments. Cell 0 gets four objects and the others three.
    q.firstPlaced = uint16_t(qad.placed.size());
    if (cell == 0) place(2, cx, cz, 0, 0);
    place(0, cx + 200, cz + 200, 0.5f, 0);
    place(1, cx - 100, cz - 100, 0, 1);
    place(3, cx + 300, cz - 300, 1.0f, 1);
    q.placedCount = uint16_t(qad.placed.size() - q.firstPlaced);
    q.firstLight = uint16_t(qad.lights.size());
    light(10, cx, height(cx, cz) + 60, cz, 0xFFFFE0C0, 0);
    if (cell == 0) light(7, cx + 200, height(cx + 200, cz + 200) + 80, cz + 200, 0xFF00FF00, 20);
    q.lightCount = uint16_t(qad.lights.size() - q.firstLight);
  }
  // Cell 0 places types 2, 0, 1 and 3 in that order, so offset 2 is its pylon; changing the order
  // above would name another object.
  qad.named = {QadNamedObject{uint16_t(qad.cells[0].firstPlaced + 2), "Pylon_A", {}}};
  qad.sounds = {QadSoundPoint{{0, height(0, 0) + 10, 0}, "Wind", 80, 0, 100, 0, 0, 0}};

  // ---- Sky, start view, shadow map.
  s.skyLines = {"SkyTex Sky01",
                "FogTab Fog01",
                SkyColourLine("FogCol", 0x5B624B),
                SkyColourLine("SunCol", 0xFFF0E0),
                SkyColourLine("AmbCol", 0x636D80),
                SkyColourLine("WlkAmb", 0x666666),
                SkyColourLine("WlkSun", 0x4C4C4C),
                SkyColourLine("CarShd", 0xC0000000),
                "#Morning",
                SkyColourLine("SunCol", 0xFFE0C0),
                "#Evening",
                SkyColourLine("SunCol", 0xFF9060),
                SkyColourLine("FogCol", 0x806050)};
  s.lvl.position[1] = height(0, 0) + 20;
  s.lvl.sun[0] = -0.4f;
  s.lvl.sun[1] = 0.8f;
  s.lvl.sun[2] = -0.3f;
  s.lvl.sunColour = 0xFFF0E0;
  s.lvl.skyColour1 = 0xA0C0FF;
  s.lvl.skyColour2 = 0x3060D0;
  s.lvl.fogColour = 0x5B624B;

  // Depth seen from straight above (u = x, v = z, d = -y), in units of the
  // texel spacing: a point is in shadow more than one texel below the terrain.
  ShadowMapFile& smp = s.shadowMap;
  smp.width = smp.height = 16;
  smp.uOffset = -float(halfW) * kCell;
  smp.vOffset = -float(halfH) * kCell;
  // Sixteen samples have 15 gaps, so the first and last lie on the terrain's edges; a width of
  // 2048 units gives a spacing of about 136.5.
  smp.uScale = float(W) * kCell / 15.0f;
  smp.vScale = float(H) * kCell / 15.0f;
  smp.depthScale = smp.uScale;
  // For a point taken as a row vector, the columns yield u = x, v = z and d = -y.
  const float m[9] = {1, 0, 0, 0, 0, -1, 0, 1, 0};
  std::copy(m, m + 9, smp.matrix);
  for (int j = 0; j < smp.height; ++j)
    for (int i = 0; i < smp.width; ++i)
      smp.depth.push_back(-height(smp.uOffset + float(i) * smp.uScale, smp.vOffset + float(j) * smp.vScale) /
                          smp.depthScale);

  // ---- Key paths: a boat on a square loop, a wheel turning on a triangle.
  const float y = height(0, 0) + 30;
  // The boat uses keys 0 to 3 and the wheel keys 4 to 6, so adding a boat key means raising its
  // count and the wheel's first key.
  s.sni.objects = {SniObject{4, 0, 0, 1, "Boot", 100, 100, 20, 0},
                   SniObject{3, 0, 4, 3, "Rad", 80, 100, 10, 0}};
  s.sni.keys = {{-300, y, -300, 40, 0}, {300, y, -300, 40, 0}, {300, y, 300, 40, 0}, {-300, y, 300, 40, 0},
                {-100, y, 0, 0, 50},    {100, y, 0, 0, 50},    {0, y, 150, 0, 50}};
  s.colliList = {"Haus01", "Tree01"};
  return s;
}

}  // namespace testsupport
