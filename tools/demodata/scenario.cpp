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
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "demodata.h"
#include "frame/math3d.h"
#include "support/writers/cpo_writer.h"
#include "support/writers/dyn_writer.h"
#include "support/writers/mox_writer.h"
#include "support/writers/mtl_writer.h"
#include "support/writers/prc_writer.h"
#include "support/writers/ptx_writer.h"
#include "support/writers/scenario_tree_writer.h"
#include "support/writers/tga_writer.h"
#include "support/writers/tree_writer.h"
#include "traffic.h"

namespace {

using testsupport::MoxFile;
using testsupport::MtlFile;
using testsupport::MtlMaterial;
using testsupport::QadObjectType;
using testsupport::QadPlacedObject;

const std::string kDir = "Scenarios/Demo/V1/";

// A 32 x 32 texture with its mip chain: `base` with a lighter checker of
// `cells` cells per edge.
std::string Checker(uint32_t base, int cells, uint32_t alpha = 0xFF) {
  auto texel = [=](uint32_t x, uint32_t y, uint32_t level) {
    const uint32_t size = 32 >> level;
    const bool light = ((x * uint32_t(cells) / size + y * uint32_t(cells) / size) & 1) != 0;
    uint32_t r = (base >> 16) & 0xFF, g = (base >> 8) & 0xFF, b = base & 0xFF;
    if (light) r = (r * 3 + 255) / 4, g = (g * 3 + 255) / 4, b = (b * 3 + 255) / 4;
    return alpha << 24 | r << 16 | g << 8 | b;
  };
  return testsupport::BuildPtx(testsupport::MakeArgbPtx(32, 32, 6, texel));
}

MtlFile TexturedMtl(const std::string& texture) {
  MtlFile mtl;
  mtl.materials = {testsupport::MakeTexturedMaterial(1, texture)};
  return mtl;
}

// A model in the scenario's "Objects" folder with its material file and
// texture, and its kickable variant when asked for.
void Model(testsupport::ScenarioTree& t, const std::string& name, const MoxFile& mox, uint32_t colour,
           bool kickable) {
  const std::string texture = name + ".tga";
  t.extra.emplace_back(kDir + "Objects/" + name + ".mox", testsupport::BuildMox(mox));
  t.extra.emplace_back(kDir + "Objects/" + name + ".MTL", testsupport::BuildMtl(TexturedMtl(texture)));
  t.extra.emplace_back(kDir + "Objects/Textures/" + name + ".PTX", Checker(colour, 4));
  if (!kickable) return;
  t.extra.emplace_back(kDir + "Objects/" + name + "_kp.mox", testsupport::BuildMox(mox));
  t.extra.emplace_back(kDir + "Objects/" + name + "_kp.MTL", testsupport::BuildMtl(TexturedMtl(texture)));
}

MoxFile Box(float hx, float hy, float hz) {
  MoxFile box = testsupport::MakeBoxMox(hx, hy, hz);
  box.nodes[0].local[13] = hy;  // standing on the ground
  return box;
}

// A smoke marker (kind 32) puffing upward from `at`: puff size, interval
// and puff life in seconds, colour.
testsupport::MoxMarkerRecord SmokeMarker(float x, float y, float z, float size, float interval, float life,
                                         uint32_t colour) {
  testsupport::MoxMarkerRecord m;
  m.kind = 32;
  m.size = size;
  m.phase = interval;
  m.duty = life;
  m.colour = colour;
  m.matrix[12] = x, m.matrix[13] = y, m.matrix[14] = z;
  return m;
}

// A house: a body, a roof and a chimney in one node; the chimney smokes.
MoxFile House() {
  MoxFile f;
  const float body[3] = {0, 40, 0}, bodyHalf[3] = {60, 40, 45};
  const float roof[3] = {0, 90, 0}, roofHalf[3] = {66, 10, 50};
  const float chimney[3] = {30, 108, 20}, chimneyHalf[3] = {6, 10, 6};
  testsupport::AppendBox(f, body, bodyHalf, 0);
  testsupport::AppendBox(f, roof, roofHalf, 0);
  testsupport::AppendBox(f, chimney, chimneyHalf, 0);
  f.materialIds = {1};
  f.nodes.push_back(testsupport::MakeNode("Root", 0, 3));
  f.markers.push_back(SmokeMarker(30, 118, 20, 6, 0.4f, 6, 0xFF8C8C8C));
  return f;
}

// Leaves: a green of `base` with lighter speckles, cut out in ragged
// clusters by the alpha (the alpha test keeps what is above one half).
std::string Leaves(uint32_t base, uint32_t seed) {
  auto texel = [=](uint32_t x, uint32_t y, uint32_t level) {
    const float size = float(32 >> level);
    const float u = (float(x) + 0.5f) / size - 0.5f, v = (float(y) + 0.5f) / size - 0.5f;
    const float a = std::atan2(v, u);
    const float edge = 0.42f + 0.06f * std::sin(a * 7.0f + float(seed)) + 0.03f * std::cos(a * 13.0f);
    const uint32_t h = (x * 73856093u ^ y * 19349663u ^ seed * 83492791u) >> 3;
    const bool inside = std::sqrt(u * u + v * v) < edge && (h % 7) != 0;
    uint32_t r = (base >> 16) & 0xFF, g = (base >> 8) & 0xFF, b = base & 0xFF;
    if (h % 3 == 0) r = r * 5 / 4, g = std::min<uint32_t>(255, g * 5 / 4), b = b * 5 / 4;
    return (inside ? 0xFFu : 0x00u) << 24 | r << 16 | g << 8 | b;
  };
  return testsupport::BuildPtx(testsupport::MakeArgbPtx(32, 32, 6, texel));
}

// A bush for the road-side sprites: three upright quads side by side (each
// seen from both sides), which the sprite drawing turns to the camera.
MoxFile Bush() {
  MoxFile f;
  const float quads[3][3] = {{-9, 0, 2}, {8, 0, -1}, {0, 0, 0}};  // x, bottom, z
  const float half[3][2] = {{10, 14}, {9, 12}, {13, 18}};         // half width, height
  for (int q = 0; q < 3; ++q) {
    const uint32_t base = uint32_t(f.vertices.size());
    const float x = quads[q][0], z = quads[q][2], w = half[q][0], h = half[q][1] * 2;
    const float corner[4][4] = {{x - w, 0, 0, 1}, {x + w, 0, 1, 1}, {x + w, h, 1, 0}, {x - w, h, 0, 0}};
    for (const auto& c : corner) {
      testsupport::MoxVertexRecord v;
      v.position[0] = c[0];
      v.position[1] = c[1];
      v.position[2] = z;
      v.normal[0] = 0, v.normal[1] = 0.4f, v.normal[2] = -1;
      v.uv0[0] = c[2];
      v.uv0[1] = c[3];
      f.vertices.push_back(v);
    }
    for (uint32_t i : {0u, 3u, 2u, 0u, 2u, 1u, 0u, 1u, 2u, 0u, 2u, 3u}) f.indices.push_back(base + i);
  }
  f.groups.push_back({0, 0, 0, uint32_t(f.indices.size() / 3), 0, uint32_t(f.vertices.size() - 1)});
  f.materialIds = {1};
  f.nodes.push_back(testsupport::MakeNode("Root", 0, 1));
  return f;
}

// A sign on a post: the board turns with the key path.
MoxFile Sign() {
  return testsupport::MakeBoxesMox({{0, 20, 0, 1.5f, 20, 1.5f}, {0, 44, 0, 22, 9, 1}});
}

// A collision file of one box standing on the model's origin.
void BoxCollision(testsupport::ScenarioTree& t, const std::string& name, std::array<float, 3> edges) {
  testsupport::CpoFile cpo;
  cpo.Box(edges, {0, edges[1] / 2, 0}).End();
  t.extra.emplace_back(kDir + "Colli/" + name + ".cpo", testsupport::BuildCpo(cpo));
}

// The edges (x, height, z) of the collision boxes of the house, the pylon,
// the crate and the tree's trunk.
constexpr std::array<float, 3> kHouseBox{132, 100, 100}, kPylonBox{8, 24, 8}, kCrateBox{20, 20, 20},
    kTrunkBox{10, 90, 10};

// The models the tree writer made as plain boxes, replaced by their demo
// shapes, and the demo's own types: crates, road-side posts and bushes, the
// sign and the platform of the key paths, and the forest's impostor trees.
void WriteObjects(testsupport::ScenarioTree& t, float (*height)(float, float)) {
  auto dropFiles = [&t](const std::string& name) {
    std::erase_if(t.extra,
                  [&](const auto& f) { return f.first.find("Objects/" + name) != std::string::npos; });
  };
  for (const char* name : {"Haus01", "Pylon01", "Startz"}) dropFiles(name);
  Model(t, "Haus01", House(), 0xB08060, false);
  Model(t, "Pylon01", Box(4, 12, 4), 0xFF6010, true);
  Model(t, "Startz", Box(80, 4, 2), 0xE0E0E0, false);
  Model(t, "Crate", Box(10, 10, 10), 0xA08050, true);
  Model(t, "Leitpfosten", Box(1.5f, 8, 1.5f), 0xF0F0F0, false);
  Model(t, "Busch01", Bush(), 0, false);
  Model(t, "Schild", Sign(), 0xE0C020, false);
  Model(t, "Plattform", Box(24, 3, 16), 0x7080A0, false);
  for (auto& [path, bytes] : t.extra)
    if (path == kDir + "Objects/Textures/Busch01.PTX") bytes = Leaves(0x3A7A28, 3);

  // The tree near the start view: bark and leaves of its own.
  std::erase_if(t.extra, [](const auto& f) {
    return f.first.find("Objects/Tree01") != std::string::npos ||
           f.first.find("Textures/Tree01_") != std::string::npos;
  });
  t.extra.emplace_back(kDir + "Objects/Tree01.tree", testsupport::BuildTree(testsupport::MakeTree(
                                                         70, 45, 40, 16, "Rinde.tga", "Laub.tga")));
  t.extra.emplace_back(kDir + "Objects/Textures/Rinde.PTX", Checker(0x5A4028, 2));
  t.extra.emplace_back(kDir + "Objects/Textures/Laub.PTX", Leaves(0x2E6B22, 1));
  // The forest: impostor trees with their material file.
  t.extra.emplace_back(kDir + "Objects/Wald01.trx",
                       testsupport::BuildTrx(testsupport::MakeImpostorTree(80, 55, 24, 22)));
  t.extra.emplace_back(kDir + "Objects/Wald01.MTL",
                       testsupport::BuildMtl(testsupport::MakeImpostorMtl("Stamm.tga", "Nadeln.tga")));
  t.extra.emplace_back(kDir + "Objects/Textures/Stamm.PTX", Checker(0x4A3520, 2));
  t.extra.emplace_back(kDir + "Objects/Textures/Nadeln.PTX", Leaves(0x1F5A2A, 2));

  // Crates and posts stand in the last cell, whose placements end the list.
  auto& qad = t.set.qad;
  qad.types.push_back(QadObjectType{"Crate", 0, 3, 0, "Crate_hit", "Crate_fall"});
  const uint16_t crate = uint16_t(qad.types.size() - 1);
  qad.types.push_back(QadObjectType{"Leitpfosten", 3, 0, 0, "", ""});
  const uint16_t post = uint16_t(qad.types.size() - 1);
  qad.types.push_back(QadObjectType{"Busch01", 3, 0, 0, "", ""});
  const uint16_t bush = uint16_t(qad.types.size() - 1);
  // The key paths name their models by slot: with nothing loaded before the
  // scenario, the sign takes slot 6 and the platform slot 7 (the houses,
  // pylons, start banner and crates take 0 to 3, the posts and bushes 4
  // and 5 until their merge).
  qad.types.push_back(QadObjectType{"Schild", 0, 0, 0, "", ""});
  qad.types.push_back(QadObjectType{"Plattform", 0, 0, 0, "", ""});
  qad.types.push_back(QadObjectType{"XYWald01", 17, 0, 0, "", ""});
  const uint16_t forest = uint16_t(qad.types.size() - 1);
  const uint16_t tree = 3;
  auto& cell = qad.cells.back();
  const float cx = cell.sphere[0], cz = cell.sphere[2];
  auto place = [&](uint16_t type, float x, float z, uint16_t shadow, float scale = 1.0f, float yaw = 0.0f) {
    QadPlacedObject p;
    p.type = type;
    p.position[0] = x;
    p.position[1] = height(x, z);
    p.position[2] = z;
    p.shadow = shadow;
    p.scale = scale;
    p.orientation[1] = std::sin(yaw * 0.5f);
    p.orientation[3] = std::cos(yaw * 0.5f);
    qad.placed.push_back(p);
    ++cell.placedCount;
  };
  // The crates inside the road loop, clear of its asphalt.
  for (int i = 0; i < 6; ++i) place(crate, cx - 200 + float(i % 3) * 25, cz + 100 + float(i / 3) * 25, 0);
  for (int i = 0; i < 12; ++i) place(post, cx - 450 + float(i) * 80, cz - 420, uint16_t(i % 3 == 0));
  // Bushes and trees in front of the start view, the forest along the far
  // edge of the cell behind them.
  const float bushes[][2] = {{1445, 1640}, {1395, 1575}, {1515, 1705}, {1300, 1660}, {1480, 1560}};
  for (const auto& b : bushes) place(bush, b[0], b[1], 0);
  const float trees[][3] = {{1420, 1790, 1.0f}, {1255, 1600, 1.2f}, {1600, 1770, 0.9f}, {1180, 1740, 1.1f}};
  for (const auto& tr : trees) place(tree, tr[0], tr[1], 0, tr[2], tr[0] * 0.01f);
  for (int i = 0; i < 40; ++i) {
    const float x = cx - 480 + float(i % 20) * 50 + float((i * 37) % 19), z = cz + 400 + float(i / 20) * 55;
    place(forest, x, z, 0, 0.8f + float((i * 13) % 7) * 0.08f, float(i) * 1.3f);
  }
  // The forest goes on along the far edge of the other cells of that row:
  // their placements are inserted at the end of each cell's run.
  for (size_t c = qad.cells.size() - 4; c + 1 < qad.cells.size(); ++c) {
    auto& q = qad.cells[c];
    std::vector<QadPlacedObject> added;
    for (int i = 0; i < 60; ++i) {
      const float x = q.sphere[0] - 500 + float(i % 20) * 50 + float((i * 29) % 17);
      const float z = q.sphere[2] + 330 + float(i / 20) * 60 + float((i * 11) % 13);
      QadPlacedObject p;
      p.type = forest;
      p.position[0] = x;
      p.position[1] = height(x, z);
      p.position[2] = z;
      p.scale = 0.8f + float((i * 7) % 5) * 0.1f;
      p.orientation[1] = std::sin(float(i) * 0.7f);
      p.orientation[3] = std::cos(float(i) * 0.7f);
      added.push_back(p);
    }
    const size_t at = size_t(q.firstPlaced) + q.placedCount;
    qad.placed.insert(qad.placed.begin() + long(at), added.begin(), added.end());
    q.placedCount = uint16_t(q.placedCount + added.size());
    for (size_t later = c + 1; later < qad.cells.size(); ++later)
      qad.cells[later].firstPlaced = uint16_t(qad.cells[later].firstPlaced + added.size());
  }

  // Dark smoke rising from behind the crates: a smoke emitter of the
  // scenario's own (a light object of kind 32), in the same cell.
  testsupport::QadLight smoke;
  smoke.kind = 32;
  smoke.params[0] = 10, smoke.params[1] = 0.3f, smoke.params[2] = 8;  // puff size, interval, life
  smoke.colour = 0xFF383430;
  smoke.transform[9] = 1, smoke.transform[10] = 0;  // upward
  smoke.transform[12] = cx - 175, smoke.transform[13] = height(cx - 175, cz + 170) + 5;
  smoke.transform[14] = cz + 170;
  qad.lights.push_back(smoke);
  ++cell.lightCount;

  // Collision: boxes for the house, the pylon, the crate and the tree's
  // trunk.
  t.set.colliList = {"Haus01", "Pylon01", "Crate", "Tree01"};
  std::erase_if(t.extra, [](const auto& f) { return f.first.find("/Colli/") != std::string::npos; });
  BoxCollision(t, "Haus01", kHouseBox);
  BoxCollision(t, "Pylon01", kPylonBox);
  BoxCollision(t, "Crate", kCrateBox);
  BoxCollision(t, "Tree01", kTrunkBox);
}

// Track 1's objects: road-side posts along the race line and a
// direction-arrow sign beside the road before every corner, facing the
// traffic, which the race line links to the point it stands at.
void WriteTrackObjects(testsupport::ScenarioTree& t, float (*height)(float, float)) {
  auto& qad = t.set.qad;
  Model(t, "Richtungspf", Box(12, 10, 1.5f), 0x2040E0, false);
  qad.types.push_back(QadObjectType{"Richtungspf", 0, 0, 0, "", ""});
  const int16_t arrow = int16_t(qad.types.size() - 1);
  int16_t post = -1;
  for (size_t i = 0; i < qad.types.size(); ++i)
    if (qad.types[i].name == "Leitpfosten") post = int16_t(i);
  const auto& points = t.raceLine.points;
  for (size_t i = 0; i + 1 < points.size(); ++i) {
    const testsupport::TrkPoint& p = points[i];
    auto place = [&](int16_t type, float side) {
      testsupport::TobObject o;
      o.type = type;
      o.pos[0] = p.pos[0] + p.axes[0] * side;  // along the right axis (column 0)
      o.pos[2] = p.pos[2] + p.axes[6] * side;
      o.pos[1] = height(o.pos[0], o.pos[2]);
      std::copy(p.axes, p.axes + 9, o.axes);
      t.trackObjects.push_back(o);
    };
    // At the road's edges, beyond the traffic's lanes.
    if (i % 8 == 7) place(arrow, demodata::kLoopHalfWidth + 20.0f);
    if (post >= 0 && i % 2 == 0) {
      place(post, -(demodata::kLoopHalfWidth + 10.0f));
      place(post, demodata::kLoopHalfWidth + 10.0f);
    }
  }
}

// The road loop's corners are rounded on 30 m (the asphalt the ground shows
// and the traffic's lanes).
constexpr float kLoopCorner = 300.0f;

// How far the road loop's middle lies out from (x, z), across the loop:
// positive where it lies further out, to the right of a car driving the
// loop's way (the loop turns left).
float LoopMiddleOut(float x, float z, float loopX, float loopZ) {
  const float ax = std::fabs(x), az = std::fabs(z);
  if (ax > loopX - kLoopCorner && az > loopZ - kLoopCorner)
    return kLoopCorner - std::hypot(ax - (loopX - kLoopCorner), az - (loopZ - kLoopCorner));
  return std::fabs(ax - loopX) < std::fabs(az - loopZ) ? loopX - ax : loopZ - az;
}

// Track 1 runs along the middle of the road loop, between the lanes its
// traffic keeps to: the race's lane reaches 60 units to either side, as the
// race line's edges say, in tenths of a unit. Its corner points stand in
// the middle of the loop's rounded corners and carry the corner's radius
// (negative: the loop turns left), as do the points either side of them, so
// that the load's smoothing of the radii keeps the corner's own; between
// them the line cuts inside the arc, and the lane's edges there keep as
// close to the road's middle as on the straights. The start grid sets its
// two columns half that far out, so a full field stands side by side on the
// road, not in one file. The line and its gates (one at each corner point)
// lie on the hills: the grid puts the cars' wheels on the line's height. So
// do the waypoints of the ring's route.
void FitTrackOneToTheRoad(testsupport::ScenarioTree& t, float (*height)(float, float)) {
  constexpr float kLane = 60.0f;
  auto& points = t.raceLine.points;
  const size_t n = points.size(), perSide = (n - 1) / 4;
  const float loopX = float(t.set.qad.width) * 512.0f - 200.0f,
              loopZ = float(t.set.qad.height) * 512.0f - 200.0f;
  std::vector<std::array<float, 3>> line;
  for (const testsupport::TrkPoint& p : points) line.push_back({p.pos[0], 0.0f, p.pos[2]});
  // How far the straight from point a to point b runs inside the road's
  // middle at most.
  const auto inside = [&](const std::array<float, 3>& a, const std::array<float, 3>& b) {
    float most = 0.0f;
    for (int s = 0; s <= 40; ++s) {
      const float f = float(s) / 40.0f;
      most = std::max(most, LoopMiddleOut(a[0] + (b[0] - a[0]) * f, a[2] + (b[2] - a[2]) * f, loopX, loopZ));
    }
    return most;
  };
  // Each corner point on the diagonal through the corner's arc, as far out
  // of the arc's middle as the lines to its neighbours then cut inside it:
  // the line keeps as close to the road's middle as it can.
  for (size_t i = 0; i + 1 < n; i += perSide) {
    const std::array<float, 3>& before = line[(i + n - 2) % (n - 1)];
    const std::array<float, 3>& after = line[i + 1];
    float best = 1e9f;
    for (float out = 0.0f; out <= 60.0f; out += 1.0f) {
      const float d = kLoopCorner * (1.0f - std::sqrt(0.5f)) - out * std::sqrt(0.5f);  // in from the square's
      const std::array<float, 3> c{std::copysign(loopX - d, line[i][0]), 0.0f,
                                   std::copysign(loopZ - d, line[i][2])};
      const float worst = std::max({out, inside(before, c), inside(c, after)});
      if (worst < best) {
        best = worst;
        line[i] = c;
      }
    }
    if (i == 0) line[n - 1] = line[0];
  }
  const testsupport::TrkFile moved = testsupport::MakeRaceLine(line, true);
  // The lane's edges: as far either side of the road's middle as on the
  // straights, wherever the line runs off the middle. Between two points
  // the edges run straight. Where the line cuts inside the arc between a
  // corner point and its neighbour, both points' inner edges come in as
  // far as that asks; the outer edge comes too far out at the corner point
  // itself, and is drawn in there (a point's edge by the amount wanted
  // where it is the nearer one, the other point's in proportion).
  const auto at = [&](size_t i, float f) {
    return LoopMiddleOut(line[i][0] + (line[i + 1][0] - line[i][0]) * f,
                         line[i][2] + (line[i + 1][2] - line[i][2]) * f, loopX, loopZ);
  };
  std::vector<float> left(n, -kLane), right(n, kLane);
  for (size_t i = 0; i + 1 < n; ++i)
    for (int s = 0; s <= 20; ++s)
      for (size_t k : {i, i + 1}) left[k] = std::max(left[k], at(i, float(s) / 20.0f) - kLane);
  for (int pass = 0; pass < 20; ++pass)
    for (size_t i = 0; i + 1 < n; ++i)
      for (int s = 0; s <= 20; ++s) {
        const float f = float(s) / 20.0f, w = std::max(f, 1 - f);
        const float high = right[i] + (right[i + 1] - right[i]) * f - (at(i, f) + kLane);
        if (high > 0.01f) right[i] -= high * (1 - f) / w, right[i + 1] -= high * f / w;
      }
  left[0] = left[n - 1] = std::max(left[0], left[n - 1]);
  right[0] = right[n - 1] = std::min(right[0], right[n - 1]);
  for (size_t i = 0; i < n; ++i) {
    testsupport::TrkPoint& p = points[i];
    const testsupport::TrkPoint& m = moved.points[i];
    std::copy(m.pos, m.pos + 3, p.pos);
    std::copy(m.axes, m.axes + 9, p.axes);
    p.dist = m.dist;
    p.kiDist = m.kiDist;
    p.pos[1] = height(p.pos[0], p.pos[2]);
    const size_t k = i % perSide;
    p.cornerRadius = k == 0 || k == 1 || k == perSide - 1 ? -kLoopCorner * 0.1f : 0.0f;  // metres
    p.leftLimit = int16_t(std::lround(left[i] * 10.0f));
    p.rightLimit = int16_t(std::lround(right[i] * 10.0f));
  }
  for (size_t g = 0; g < t.raceLine.gates.size() && g * perSide < n; ++g) {
    testsupport::TrkGate& gate = t.raceLine.gates[g];
    const testsupport::TrkPoint& p = points[g * perSide];
    std::copy(p.pos, p.pos + 3, gate.pos);
    std::copy(p.axes, p.axes + 9, gate.axes);
  }
  // The ring's waypoints stand on the ground, each showing a gate.
  for (testsupport::WypWaypoint& w : t.waypoints.waypoints) {
    w.pos[1] = height(w.pos[0], w.pos[2]);
    w.model = 0;
  }
}

// The objects a car stops at (those with a collision box): their type
// names and the half extents of their footprints along their own x and z.
struct SolidFootprint {
  const char* name;
  float hx, hz;
};
constexpr SolidFootprint kSolids[] = {{"Haus01", kHouseBox[0] / 2, kHouseBox[2] / 2},
                                      {"Pylon01", kPylonBox[0] / 2, kPylonBox[2] / 2},
                                      {"Crate", kCrateBox[0] / 2, kCrateBox[2] / 2},
                                      {"XYTree01", kTrunkBox[0] / 2, kTrunkBox[2] / 2},
                                      {"Fass01", 5, 5},
                                      {"Tor01", 2, 80}};

// How far (x, z) lies from the footprint of placed object `o` with half
// extents hx, hz (0 inside it).
float FootprintDistance(const QadPlacedObject& o, float hx, float hz, float x, float z) {
  const float yaw = 2 * std::atan2(o.orientation[1], o.orientation[3]);
  const float px = x - o.position[0], pz = z - o.position[2];
  const float lx = px * std::cos(yaw) - pz * std::sin(yaw), lz = px * std::sin(yaw) + pz * std::cos(yaw);
  return std::hypot(std::max(std::fabs(lx) - hx * o.scale, 0.0f),
                    std::max(std::fabs(lz) - hz * o.scale, 0.0f));
}

// Track 1's lane kept clear of the solid objects, once they stand where
// they stay: where one comes within a car's half width and a margin of the
// lane, the lane's edge on its side is drawn in before it; a line that runs
// into one itself is reported.
void KeepTrackOneClear(testsupport::ScenarioTree& t) {
  constexpr float kCar = 20.0f + 10.0f;  // a car's half width and a margin
  auto& points = t.raceLine.points;
  std::vector<std::pair<const QadPlacedObject*, const SolidFootprint*>> solids;
  for (const QadPlacedObject& o : t.set.qad.placed)
    for (const SolidFootprint& s : kSolids)
      if (t.set.qad.types[o.type].name == s.name) solids.emplace_back(&o, &s);
  auto blocked = [&](float x, float z, const char** name) {
    for (const auto& [o, s] : solids)
      if (FootprintDistance(*o, s->hx, s->hz, x, z) < kCar) {
        *name = s->name;
        return true;
      }
    return false;
  };
  for (size_t i = 0; i + 1 < points.size(); ++i) {
    testsupport::TrkPoint& a = points[i];
    testsupport::TrkPoint& b = points[i + 1];
    const float sx = b.pos[0] - a.pos[0], sz = b.pos[2] - a.pos[2], length = std::hypot(sx, sz);
    if (!(length > 0)) continue;
    const float rx = sz / length, rz = -sx / length;  // the right-hand side
    const int steps = std::max(1, int(length / 10.0f));
    for (int s = 0; s <= steps; ++s) {
      const float f = float(s) / float(steps);
      const float x = a.pos[0] + sx * f, z = a.pos[2] + sz * f;
      const char* name = "";
      if (blocked(x, z, &name)) {
        std::fprintf(stderr, "demodata: track 1's line runs into %s at (%.0f, %.0f)\n", name, double(x),
                     double(z));
        continue;
      }
      const float lo = (float(a.leftLimit) + float(b.leftLimit - a.leftLimit) * f) * 0.1f;
      const float hi = (float(a.rightLimit) + float(b.rightLimit - a.rightLimit) * f) * 0.1f;
      for (float side = 5.0f; side <= hi; side += 5.0f)
        if (blocked(x + rx * side, z + rz * side, &name)) {
          const int16_t edge = int16_t((side - 5.0f) * 10.0f);
          a.rightLimit = std::min(a.rightLimit, edge);
          b.rightLimit = std::min(b.rightLimit, edge);
          break;
        }
      for (float side = -5.0f; side >= lo; side -= 5.0f)
        if (blocked(x + rx * side, z + rz * side, &name)) {
          const int16_t edge = int16_t((side + 5.0f) * 10.0f);
          a.leftLimit = std::max(a.leftLimit, edge);
          b.leftLimit = std::max(b.leftLimit, edge);
          break;
        }
    }
  }
  points.back().leftLimit = points.front().leftLimit =
      std::max(points.front().leftLimit, points.back().leftLimit);
  points.back().rightLimit = points.front().rightLimit =
      std::min(points.front().rightLimit, points.back().rightLimit);
}

// Track 1 starts on the straight of the loop's fourth side, two points
// before its first corner: the race line begins there (its first point is
// the start and finish, where the start lights' gantry stands, and the grid
// lines up on the straight behind it), not in that corner. With the start
// in the corner, where the line cuts inside the arc and its lane is drawn
// in to either side, the gantry's posts stood at the lane's narrow edges,
// in the paths of both grid columns: a car that held the throttle from GO
// ran into the gantry, and one that ran straight on at the corner met it
// there. On the straight the grid faces along the road and the gantry spans
// the full lane, its posts clear of the columns; the corner comes some
// 1000 units after the start, and beyond it lies open ground. (Not on the
// sides' middles: the career's places stand there.) The points, their
// distances and the sections go round with the line's new beginning.
void StartTrackOneOnTheStraight(testsupport::ScenarioTree& t) {
  auto& points = t.raceLine.points;
  const size_t n = points.size() - 1;  // the last point closes the loop
  const size_t shift = n - 2;
  const float length = points[n].dist, kiLength = points[n].kiDist;
  const float from = points[shift].dist, kiFrom = points[shift].kiDist;
  std::vector<testsupport::TrkPoint> turned;
  for (size_t i = 0; i <= n; ++i) {
    testsupport::TrkPoint p = points[(i + shift) % n];
    p.dist = i == n ? length : std::fmod(p.dist - from + length, length);
    p.kiDist = i == n ? kiLength : std::fmod(p.kiDist - kiFrom + kiLength, kiLength);
    turned.push_back(p);
  }
  points = std::move(turned);
  // A section runs from one corner to the next with its gate at the corner
  // where it begins; they stay in the order of their first points (the last
  // one runs on over the line's beginning).
  auto& sections = t.raceLine.sections;
  for (testsupport::TrkSection& section : sections) {
    const size_t length = (size_t(section.endPoint) + n - section.firstPoint) % n;
    section.firstPoint = uint16_t((section.firstPoint + n - shift) % n);
    section.endPoint = uint16_t((section.firstPoint + length) % n);
  }
  std::stable_sort(sections.begin(), sections.end(),
                   [](const auto& a, const auto& b) { return a.firstPoint < b.firstPoint; });
}

// The career's places (the locations table's routes 2 to 6): one waypoint
// each, on the road loop away from track 1's start, where the grid stands,
// so a free-roam race does not begin on a place that fires. In table order:
// the harbour gate a quarter along the first side (92 m from the start: the
// map screen, which opens over the player's car, shows it in its first
// view), the market square (not released at first) on the second, the
// lighthouse of the other area on the third, the change point on the
// fourth, and the collectable half way along the first side.
void CareerPlaces(testsupport::ScenarioTree& t, float (*height)(float, float)) {
  const float x = float(t.set.qad.width) * 512.0f - 200.0f, z = float(t.set.qad.height) * 512.0f - 200.0f;
  const struct {
    const char* name;
    float pos[2];
  } places[] = {{"Harbour Gate", {-x * 0.5f, -z}},
                {"Market Square", {x, 0.0f}},
                {"Lighthouse", {0.0f, z}},
                {"Old Mill", {-x, 0.0f}},
                {"Scrap Yard", {0.0f, -z}}};
  for (const auto& p : places) {
    testsupport::WypWaypoint w;
    w.pos[0] = p.pos[0];
    w.pos[2] = p.pos[1];
    w.pos[1] = height(w.pos[0], w.pos[2]);
    t.waypoints.routes.push_back(
        testsupport::WypRoute{p.name, int16_t(t.waypoints.waypoints.size()), int16_t(1)});
    t.waypoints.waypoints.push_back(w);
  }
}

// The career missions' waypoint courses (routes 7 and 8), on the middle of
// the road loop, so a car that keeps to the road passes each one:
// - the patrol, from the free roam's start up the loop's first side, round
//   two corners (each marked where its arc begins, at its middle and where
//   it ends) and half way down the third side, where it stops;
// - the docks, three stops along the harbour's side;
// and the depot (route 9), where a mission's waiting car stands clear of
// the roads and courses: on open ground 5 m off the harbour road, some 40 m
// ahead of the free roam's start (which lies on a slope the player's car
// rolls back down), facing along the road. (A free-mode race has no race
// line, so a car given no place of its own would stand where the last race
// line began.)
void MissionCourses(testsupport::ScenarioTree& t, float (*height)(float, float)) {
  const float x = float(t.set.qad.width) * 512.0f - 200.0f, z = float(t.set.qad.height) * 512.0f - 200.0f;
  // A corner's arc middle lies this far in from the loop's square corner on
  // either axis.
  const float c = kLoopCorner * (1.0f - std::sqrt(0.5f));
  const std::vector<std::array<float, 2>> patrol = {
      {-x, -0.3f * z},       {-x, z - kLoopCorner}, {-x + c, z - c},
      {-x + kLoopCorner, z}, {0.25f * x, z},        {x - kLoopCorner, z},
      {x - c, z - c},        {x, z - kLoopCorner},  {x, 0.4f * z}};
  const std::vector<std::array<float, 2>> docks = {{-0.55f * x, -z}, {0.25f * x, -z}, {0.75f * x, -z}};
  const std::vector<std::array<float, 2>> depot = {{-x + 400.0f, -z - 112.0f}};
  const std::pair<const char*, const std::vector<std::array<float, 2>>*> courses[] = {
      {"Patrol", &patrol}, {"Docks", &docks}, {"Depot", &depot}};
  for (const auto& [name, points] : courses) {
    t.waypoints.routes.push_back(
        testsupport::WypRoute{name, int16_t(t.waypoints.waypoints.size()), int16_t(points->size())});
    for (const auto& p : *points) {
      testsupport::WypWaypoint w;
      w.pos[0] = p[0];
      w.pos[2] = p[1];
      w.pos[1] = height(w.pos[0], w.pos[2]);
      if (points == &depot) {  // facing along the harbour road, its trailer behind it on the grass
        const float east[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};
        std::copy(east, east + 9, w.axes);
      }
      t.waypoints.waypoints.push_back(w);
    }
  }
}

// Half-widths of the circuit's lane, units: on the straights room for a
// car to pass another on the line (two demo cars side by side need some
// 50), round the corners the narrower lane that lets them stay wide.
constexpr float kStraightLane = 60.0f, kCornerLane = 35.0f;

// Track 2, the circuit the demo race runs on: the road loop moved to its
// inside or outside by the least amount, and its corners rounded on the
// largest radius up to 40 m, that keep the lane (12 m wide on the
// straights, where a car passes another, 7 m round the corners) clear of
// every object a car stops at (the door beside the first straight, the
// barrel and its crates, the road-side trees, the houses, the pylons; the
// move is searched in steps of half a metre, as the straights' lane leaves
// little room between them), a point every 10 m or so (7 m round the
// corners) over the hills. The loop turns left, so the corners'
// radii are negative. Written after the world's objects.
testsupport::TrkFile WriteCircuit(testsupport::ScenarioTree& t, float (*height)(float, float)) {
  constexpr float kCar = 30.0f;  // a car's half-length and room to run wide
  // The road loop's square, before its corners are rounded.
  const float loopX = float(t.set.qad.width) * 512.0f - 200.0f,
              loopZ = float(t.set.qad.height) * 512.0f - 200.0f;
  const float square[4][3] = {{-loopX, 0, -loopZ}, {loopX, 0, -loopZ}, {loopX, 0, loopZ}, {-loopX, 0, loopZ}};
  const auto corner = [&](size_t c) { return square[c % 4]; };

  // The objects a car stops at, with the radius of their collision boxes;
  // the crates the script adds lie within 70 units of the barrel.
  struct Solid {
    float x, z, radius;
  };
  std::vector<Solid> solids;
  const std::pair<const char*, float> boxes[] = {{"Haus01", 85},  {"Pylon01", 6}, {"Crate", 15},
                                                 {"XYTree01", 8}, {"Tor01", 0},   {"Fass01", 70}};
  for (const QadPlacedObject& o : t.set.qad.placed)
    for (const auto& [name, radius] : boxes) {
      if (t.set.qad.types[o.type].name != name) continue;
      solids.push_back({o.position[0], o.position[2], radius});
      // The door is 16 m long: circles along it.
      if (radius == 0) {
        const float yaw = 2 * std::atan2(o.orientation[1], o.orientation[3]);
        for (float along = -80; along <= 80; along += 20)
          solids.push_back(
              {o.position[0] + std::sin(yaw) * along, o.position[2] + std::cos(yaw) * along, 12});
      }
    }
  const auto clear = [&](const std::vector<std::array<float, 3>>& points, float lane) {
    for (const Solid& o : solids)
      for (const auto& p : points)
        if (std::hypot(o.x - p[0], o.z - p[2]) <= o.radius + lane + kCar) return false;
    return true;
  };

  // The arc round corner c of radius `radius` (loop units), `shift` to the
  // right of the loop, from the direction into it to the direction out of
  // it, 0 to 80 degrees in steps of 10.
  const auto arc = [&](size_t c, float radius, float shift, std::vector<std::array<float, 3>>& out) {
    const float* a = corner(c + 3);
    const float* b = corner(c);
    const float* next = corner(c + 1);
    const float side = std::hypot(b[0] - a[0], b[2] - a[2]);
    const float dx = (b[0] - a[0]) / side, dz = (b[2] - a[2]) / side;
    const float nl = std::hypot(next[0] - b[0], next[2] - b[2]);
    const float ex = (next[0] - b[0]) / nl, ez = (next[2] - b[2]) / nl;
    const float cx = b[0] - dx * radius + ex * radius, cz = b[2] - dz * radius + ez * radius;
    const float r = radius + shift;
    for (int k = 0; k < 9; ++k) {
      const float angle = float(k) * 3.14159265f / 18.0f;
      out.push_back({cx - ex * r * std::cos(angle) + dx * r * std::sin(angle), 0,
                     cz - ez * r * std::cos(angle) + dz * r * std::sin(angle)});
    }
  };
  // The straight from one radius after corner c to one radius before the
  // next, `spacing` units between its points.
  const auto straight = [&](size_t c, float from, float before, float shift, float spacing,
                            std::vector<std::array<float, 3>>& out) {
    const float* a = corner(c);
    const float* b = corner(c + 1);
    const float side = std::hypot(b[0] - a[0], b[2] - a[2]);
    const float dx = (b[0] - a[0]) / side, dz = (b[2] - a[2]) / side;
    const float to = side - before;
    const int steps = std::max(1, int((to - from) / spacing));
    for (int k = 0; k < steps; ++k) {
      const float s = from + (to - from) * float(k) / float(steps);
      out.push_back({a[0] + dx * s + dz * shift, 0, a[2] + dz * s - dx * shift});
    }
  };

  // Of the clear placements, the one whose tightest corner is widest.
  float shift = 0.0f, radii[4] = {400, 400, 400, 400}, best = 0.0f;
  for (float candidate = 60.0f; candidate >= -600.0f; candidate -= 5.0f) {
    // Off the road loop's asphalt, where its traffic drives.
    if (std::fabs(candidate) < demodata::kLoopHalfWidth + kStraightLane + kCar) continue;
    float r[4];
    bool found = true;
    for (size_t c = 0; c < 4 && found; ++c) {
      found = false;
      for (float radius = 800.0f; radius >= 100.0f && !found; radius -= 25.0f) {
        std::vector<std::array<float, 3>> points;
        arc(c, radius, candidate, points);
        found = radius + candidate > 100.0f && clear(points, kCornerLane);
        if (found) r[c] = radius;
      }
    }
    for (size_t c = 0; c < 4 && found; ++c) {
      std::vector<std::array<float, 3>> points;
      straight(c, r[c], r[(c + 1) % 4], candidate, 20.0f, points);
      found = clear(points, kStraightLane);
    }
    const float tightest = std::min(std::min(r[0], r[1]), std::min(r[2], r[3])) + candidate;
    if (found && tightest > best) {
      best = tightest;
      shift = candidate;
      std::copy(r, r + 4, radii);
    }
  }
  if (best <= 0.0f) std::fprintf(stderr, "demodata: the circuit found no lane clear of the objects\n");

  std::vector<std::array<float, 3>> line;
  std::vector<float> cornerRadius;
  for (size_t c = 0; c < 4; ++c) {
    straight(c, radii[c], radii[(c + 1) % 4], shift, 100.0f, line);
    cornerRadius.resize(line.size(), 0.0f);
    arc(c + 1, radii[(c + 1) % 4], shift, line);
    cornerRadius.resize(line.size(), -(radii[(c + 1) % 4] + shift) * 0.1f);
  }
  for (auto& p : line) p[1] = height(p[0], p[2]);
  line.push_back(line[0]);
  cornerRadius.push_back(cornerRadius[0]);
  testsupport::TrkFile trk = testsupport::MakeRaceLine(line, true);
  for (size_t i = 0; i < trk.points.size(); ++i) {
    testsupport::TrkPoint& p = trk.points[i];
    const float lane = cornerRadius[i] != 0.0f ? kCornerLane : kStraightLane;
    p.leftLimit = int16_t(-lane * 10);  // tenths of a unit
    p.rightLimit = int16_t(lane * 10);
    p.cornerRadius = cornerRadius[i];
  }
  trk.sections.push_back(testsupport::TrkSection{0, uint16_t(trk.points.size() - 1), 0, 0, 0});
  t.extra.emplace_back(kDir + "Tracks/Demo_02.trk", testsupport::BuildTrk(trk));
  return trk;
}

// Places `p` at the end of cell `cell`'s placements (the cells keep theirs
// together, in cell order) and returns its index.
uint16_t PlaceInCell(testsupport::QadFile& qad, size_t cell, const QadPlacedObject& p) {
  const uint16_t index = uint16_t(qad.cells[cell].firstPlaced + qad.cells[cell].placedCount);
  qad.placed.insert(qad.placed.begin() + index, p);
  ++qad.cells[cell].placedCount;
  for (size_t c = cell + 1; c < qad.cells.size(); ++c) ++qad.cells[c].firstPlaced;
  for (auto& named : qad.named)
    if (named.placed >= index) ++named.placed;
  return index;
}

// Two crates beside the circuit, some 30 m past the start, just off the
// right-hand edge of the road, clear of a car at the edge of the lane (the
// computer cars run that wide when they pass) and before the pylon that
// stands there: the scripted drive keeps to the road's edge and runs into
// them. Written after the circuit, which keeps its lane clear of the other
// objects.
void WriteCircuitCrates(testsupport::ScenarioTree& t, const testsupport::TrkFile& circuit,
                        float (*height)(float, float)) {
  auto& qad = t.set.qad;
  int16_t crate = -1;
  for (size_t i = 0; i < qad.types.size(); ++i)
    if (qad.types[i].name == "Crate") crate = int16_t(i);
  if (crate < 0 || circuit.points.size() < 5) return;
  const testsupport::TrkPoint& p = circuit.points[4];
  for (int i = 0; i < 2; ++i) {
    const float side = kStraightLane + 30.0f + float(i) * 20.0f, ahead = 0.0f;
    QadPlacedObject o;
    o.type = uint16_t(crate);
    o.position[0] = p.pos[0] + p.axes[0] * side + p.axes[2] * ahead;  // right axis, forward axis
    o.position[2] = p.pos[2] + p.axes[6] * side + p.axes[8] * ahead;
    o.position[1] = height(o.position[0], o.position[2]);
    const size_t cell = size_t(std::floor(o.position[2] / 1024.0f) + float(qad.height / 2)) * qad.width +
                        size_t(std::floor(o.position[0] / 1024.0f) + float(qad.width / 2));
    PlaceInCell(qad, cell, o);
  }
}

// The scenario's ambient sounds: a generator humming beside the circuit's
// start straight (a loop heard within a few hundred metres) and a bird
// calling now and then from the trees beyond the second straight (single
// shots every 3 to 8 s at a slightly random pitch).
void AmbientSounds(testsupport::ScenarioTree& t, const testsupport::TrkFile& circuit,
                   float (*height)(float, float)) {
  auto& qad = t.set.qad;
  qad.sounds.clear();
  const auto beside = [&](size_t point, float side) {
    const testsupport::TrkPoint& p = circuit.points[point % circuit.points.size()];
    const float x = p.pos[0] + p.axes[0] * side, z = p.pos[2] + p.axes[6] * side;
    return std::array<float, 3>{x, height(x, z) + 5.0f, z};
  };
  testsupport::QadSoundPoint generator;
  const auto g = beside(2, -(kStraightLane + 60.0f));
  std::copy(g.begin(), g.end(), generator.position);
  generator.name = "Generator";
  generator.volume = 90;
  generator.pitch = 100;
  generator.range = 60;
  qad.sounds.push_back(generator);
  testsupport::QadSoundPoint bird;
  const auto b = beside(circuit.points.size() / 3, kStraightLane + 150.0f);
  std::copy(b.begin(), b.end(), bird.position);
  bird.name = "Vogel";
  bird.volume = 70;
  bird.pitch = 100;
  bird.range = 80;
  bird.flags = 3;  // single shots, at a random pitch
  bird.repeatMin = 30;
  bird.repeatMax = 80;
  qad.sounds.push_back(bird);
}

// The world's objects in play beside the road loop's first straight (along
// +x at z = -1848): a door inside the loop beyond the circuit's first
// straight, turned along it ("Door", a named object scripts can move; the
// race scripts raise and lower it as the cars pass, and across a road it
// would close the loop the races and the traffic drive); it stood in the
// strip between the loop's asphalt and the level's edge, where a car that
// ran wide out of the first corner and kept going ran into its end. An
// explosive barrel near it ("Barrel", one they can blow up),
// a fence that breaks into its three parts, and crates around the barrel
// that the demo script adds from the added-object file "Dyn\Kisten.dyn".
void WriteWorldObjects(testsupport::ScenarioTree& t, float (*height)(float, float)) {
  auto& qad = t.set.qad;
  constexpr float kRoadZ = -1848.0f;
  // In from the loop's middle: past the circuit, whose line runs 310 units
  // in there, 30 beyond its asphalt (100 from its line); the circuit keeps
  // its lane clear of the door.
  constexpr float kDoorIn = 310.0f + 100.0f + 30.0f;
  Model(t, "Tor01", Box(2, 15, 80), 0xC03020, false);
  MoxFile barrel = Box(5, 7, 5);
  Model(t, "Fass01", barrel, 0xD0A020, false);
  // The fence: three planks, each its own node, so it breaks apart.
  MoxFile fence;
  for (int i = 0; i < 3; ++i) {
    const float centre[3] = {0, 6, 0}, half[3] = {9, 6, 1};
    testsupport::AppendBox(fence, centre, half, 0);
    const float at[3] = {float(i - 1) * 20, 0, 0};
    fence.nodes.push_back(testsupport::MakeNode("Brett", int16_t(i), 1, at));
    if (i > 0) fence.nodes[size_t(i) - 1].nextSibling = int16_t(i);
  }
  fence.materialIds = {1};
  Model(t, "Zaun01", fence, 0x906040, true);

  qad.types.push_back(QadObjectType{"Tor01", 0, 0, 0, "", ""});
  const uint16_t door = uint16_t(qad.types.size() - 1);
  qad.types.push_back(QadObjectType{"Fass01", 0, 0, 0, "", ""});
  const uint16_t barrelType = uint16_t(qad.types.size() - 1);
  qad.types.push_back(QadObjectType{"Zaun01", 0, 2, 0, "", ""});
  const uint16_t fenceType = uint16_t(qad.types.size() - 1);

  auto placed = [&](uint16_t type, float x, float z, float yaw = 0.0f) {
    QadPlacedObject p;
    p.type = type;
    p.position[0] = x;
    p.position[1] = height(x, z);
    p.position[2] = z;
    p.orientation[1] = std::sin(yaw * 0.5f);
    p.orientation[3] = std::cos(yaw * 0.5f);
    p.yaw = -yaw;
    const size_t cell = size_t(std::floor(z / 1024.0f) + float(qad.height / 2)) * qad.width +
                        size_t(std::floor(x / 1024.0f) + float(qad.width / 2));
    return PlaceInCell(qad, cell, p);
  };
  const uint16_t doorIndex = placed(door, 600, kRoadZ + kDoorIn, 1.5707964f);
  const uint16_t barrelIndex = placed(barrelType, demodata::kBarrelX, demodata::kBarrelZ);
  placed(fenceType, 200, kRoadZ + demodata::kLoopHalfWidth + 40.0f);
  qad.named.push_back(testsupport::QadNamedObject{doorIndex, "Door", {}});
  qad.named.push_back(testsupport::QadNamedObject{barrelIndex, "Barrel", {}});

  t.set.colliList.push_back("Tor01");
  t.set.colliList.push_back("Fass01");
  BoxCollision(t, "Tor01", {4, 30, 160});
  BoxCollision(t, "Fass01", {10, 14, 10});

  // The crates the script adds around the barrel, and a second fence.
  testsupport::DynFile dyn;
  dyn.typeNames = {"Crate", "Zaun01"};
  for (int i = 0; i < 6; ++i) {
    const float x = demodata::kBarrelX + 30 + float(i % 3) * 22,
                z = demodata::kBarrelZ - 20 + float(i / 3) * 22;
    dyn.placements.push_back(testsupport::DynPlacement{0, {x, height(x, z), z}});
  }
  dyn.placements.push_back(testsupport::DynPlacement{
      1,
      {demodata::kBarrelX - 40, height(demodata::kBarrelX - 40, demodata::kBarrelZ - 50),
       demodata::kBarrelZ - 50}});
  t.extra.emplace_back(kDir + "Dyn/Kisten.dyn", testsupport::BuildDyn(dyn));
}

// The middle lines of every lane the traffic drives (each road's lanes and
// the junctions' connectors), as lines of points some 10 units apart.
std::vector<std::vector<std::array<float, 2>>> LaneLines(const testsupport::RoadNetFile& roads) {
  std::vector<std::vector<std::array<float, 2>>> out;
  auto curve = [&](const float* p0, const float* p1, const float* t0, const float* t1, float offset) {
    const float chord = std::hypot(p1[0] - p0[0], p1[2] - p0[2]);
    const int steps = std::max(4, int(chord / 10.0f));
    std::vector<std::array<float, 2>> line;
    for (int k = 0; k <= steps; ++k) {
      const float t = float(k) / float(steps);
      float at[3], d[3];
      for (int i = 0; i < 3; ++i) {
        const float a3 = 2 * (p0[i] - p1[i]) + t0[i] + t1[i], a2 = 3 * (p1[i] - p0[i]) - 2 * t0[i] - t1[i];
        at[i] = ((a3 * t + a2) * t + t0[i]) * t + p0[i];
        d[i] = (3 * a3 * t + 2 * a2) * t + t0[i];
      }
      const float h = std::hypot(d[0], d[2]);
      if (h > 0) line.push_back({at[0] + d[2] / h * offset, at[2] - d[0] / h * offset});
    }
    out.push_back(std::move(line));
  };
  for (const testsupport::RoadSegmentRecord& seg : roads.segments)
    if (seg.kind == 0)
      for (const testsupport::RoadLaneRecord& l : seg.lanes)
        if (l.present) curve(seg.start, seg.end, seg.startTangent, seg.endTangent, l.offset);
  for (const testsupport::RoadConnectorRecord& c : roads.connectors)
    curve(c.start, c.end, c.startTangent, c.endTangent, 0);
  return out;
}

// Keeps the scenery off the road loop and the traffic's lanes, so that no
// car runs into it: an object on the loop's asphalt moves across it to the
// nearer side (a house inside the loop as far in as the houses between the
// circuit and the town), and an object whose footprint reaches within a
// car's half width and a margin of a lane's middle line moves straight away
// from the line until it is clear. A house beside a road first turns its
// narrow side to it, and the house in the road loop's corner, where the
// road now curves inside it, stands beyond the curve.
void KeepSceneryOffTheRoads(testsupport::ScenarioTree& t, float (*height)(float, float)) {
  constexpr float kClearance = 16.0f + 14.0f;  // a car's half width and a margin
  constexpr float kHouseX = kHouseBox[0] / 2, kHouseZ = kHouseBox[2] / 2, kHouseRowIn = 800.0f;
  const auto lines = LaneLines(t.roads);
  // The nearest point of the lanes' lines to (x, z): its distance and the
  // unit direction from it to (x, z).
  auto nearest = [&](float x, float z, float& dx, float& dz) {
    float best = 1e9f;
    for (const auto& line : lines)
      for (size_t i = 0; i + 1 < line.size(); ++i) {
        const float ax = line[i][0], az = line[i][1], ex = line[i + 1][0] - ax, ez = line[i + 1][1] - az;
        const float len2 = ex * ex + ez * ez;
        const float u = len2 > 0 ? std::clamp(((x - ax) * ex + (z - az) * ez) / len2, 0.0f, 1.0f) : 0.0f;
        const float px = x - ax - ex * u, pz = z - az - ez * u, d = std::hypot(px, pz);
        if (d >= best) continue;
        best = d;
        // Straight off the line; for a point on it, to its left.
        if (d > 0.01f)
          dx = px / d, dz = pz / d;
        else {
          const float l = std::sqrt(len2);
          dx = l > 0 ? -ez / l : 1.0f, dz = l > 0 ? ex / l : 0.0f;
        }
      }
    return best;
  };
  // How far a house turned by `yaw` reaches along (dx, dz).
  auto houseReach = [&](float yaw, float dx, float dz) {
    const float c = std::cos(yaw), s = std::sin(yaw);
    return std::fabs(dx * c - dz * s) * kHouseX + std::fabs(dx * s + dz * c) * kHouseZ;
  };
  const float cornerX = float(t.set.qad.width) * 512.0f - 200.0f,
              cornerZ = float(t.set.qad.height) * 512.0f - 200.0f;
  const std::pair<const char*, float> footprints[] = {{"Haus01", 0},    {"Pylon01", 6},   {"Crate", 15},
                                                      {"XYTree01", 25}, {"XYWald01", 20}, {"Fass01", 10},
                                                      {"Zaun01", 30},   {"Startz", 80}};
  // Moves the object off the lines, each round straight away from the
  // nearest one; true when it ends clear. With `keepWay` every round after
  // the first goes on the way the first took, so that an object between two
  // lanes of a road crosses the other lane instead of going back between them.
  auto move = [&](float* position, float radius, QadPlacedObject* house, bool keepWay) {
    float wayX = 0, wayZ = 0;
    for (int round = 0; round < 16; ++round) {
      float dx = 0, dz = 1;
      float d = nearest(position[0], position[2], dx, dz);
      if (keepWay && dx * wayX + dz * wayZ < 0) {
        dx = wayX, dz = wayZ;
        d = -d;
      }
      float reach = radius;
      if (house) {
        float yaw = 2 * std::atan2(house->orientation[1], house->orientation[3]);
        reach = houseReach(yaw, dx, dz);
        if (d < reach + kClearance) {
          // The narrow side to the road.
          yaw = houseReach(0, dx, dz) < houseReach(1.5707964f, dx, dz) ? 0.0f : 1.5707964f;
          house->orientation[1] = std::sin(yaw * 0.5f);
          house->orientation[3] = std::cos(yaw * 0.5f);
          house->yaw = -yaw;
          reach = houseReach(yaw, dx, dz);
        }
      }
      if (d >= reach + kClearance) return true;
      position[0] += dx * (reach + kClearance - d + 1.0f);
      position[2] += dz * (reach + kClearance - d + 1.0f);
      position[1] = height(position[0], position[2]);
      if (round == 0) wayX = dx, wayZ = dz;
    }
    return false;
  };
  auto clear = [&](float* position, float radius, QadPlacedObject* house) {
    float start[3] = {position[0], position[1], position[2]};
    if (move(position, radius, house, false)) return;
    std::copy(start, start + 3, position);
    move(position, radius, house, true);
  };
  // Off the road loop's asphalt, to the side of it the object is on: the
  // race runs down the middle between the traffic's lanes, where an object
  // kept off the lanes alone would end up. A house inside the loop goes
  // kHouseRowIn in, clear of the circuit and of the train's line.
  auto offTheLoop = [&](float* position, float radius, bool house) {
    const float need = demodata::kLoopHalfWidth + radius + 10.0f;
    for (int round = 0; round < 4; ++round) {
      const float x = position[0], z = position[2];
      const float out = LoopMiddleOut(x, z, cornerX, cornerZ);
      if (std::fabs(out) >= need) return;
      float gx = LoopMiddleOut(x + 1, z, cornerX, cornerZ) - LoopMiddleOut(x - 1, z, cornerX, cornerZ);
      float gz = LoopMiddleOut(x, z + 1, cornerX, cornerZ) - LoopMiddleOut(x, z - 1, cornerX, cornerZ);
      const float g = std::hypot(gx, gz);
      if (!(g > 0)) return;
      gx /= g, gz /= g;
      const float by =
          house && out > 0 ? kHouseRowIn - out : std::copysign(need, out) - out + std::copysign(1.0f, out);
      position[0] += gx * by;
      position[2] += gz * by;
      position[1] = height(position[0], position[2]);
    }
  };
  for (QadPlacedObject& o : t.set.qad.placed) {
    const std::string& name = t.set.qad.types[o.type].name;
    if (name == "Haus01" && std::fabs(o.position[0]) > cornerX - 200 &&
        std::fabs(o.position[2]) > cornerZ - 200) {
      o.position[0] = std::copysign(cornerX + 25, o.position[0]);
      o.position[2] = std::copysign(cornerZ + 25, o.position[2]);
      o.position[1] = height(o.position[0], o.position[2]);
    }
    for (const auto& [type, radius] : footprints)
      if (name == type) {
        offTheLoop(o.position, name == "Haus01" ? std::hypot(kHouseX, kHouseZ) : radius * o.scale,
                   name == "Haus01");
        clear(o.position, radius * o.scale, name == "Haus01" ? &o : nullptr);
      }
  }
  // Track 1's road-side posts and arrow signs.
  for (testsupport::TobObject& o : t.trackObjects) clear(o.pos, 12.0f, nullptr);
}

// The chase camera follows its car this far at most (world units): the far
// chase of the demo's longer car, the hauler, measures some 296.
constexpr float kChaseReach = 300.0f;
// How far a tree of the demo reaches from its trunk at scale 1 (its crown and
// the cards round it; the loaded tree's own size from its foot is some 115,
// the forest's some 87 about the middle of its crown).
constexpr float kTreeReach = 120.0f;
// The circuit's asphalt reaches this far from its line (CircuitShare).
constexpr float kCircuitAsphalt = 100.0f;

// The trees stand back from the race roads' asphalt, the road loop's (track
// 1) and the circuit's (track 2), by more than the chase camera's reach and
// their own: a chase camera behind a car anywhere on the asphalt is never in
// a canopy nor behind a trunk. Between the loop's asphalt and the level's
// edge, and between the loop and the circuit, there is no such room: a tree
// there goes in across the roads, straight toward the level's middle, as far
// as it must, and on until it stands clear of the town's lanes and of the
// houses, crates and barrel (it is left out when it finds no such place
// short of the town's middle). Written after the circuit, which these trees
// never come near.
void KeepTreesBackFromTheRaceRoads(testsupport::ScenarioTree& t, const testsupport::TrkFile& circuit,
                                   float (*height)(float, float)) {
  const float loopX = float(t.set.qad.width) * 512.0f - 200.0f,
              loopZ = float(t.set.qad.height) * 512.0f - 200.0f;
  const auto lines = LaneLines(t.roads);
  // The distance from (x, z) to the segment from a to a + e on the ground.
  const auto segmentDistance = [](float x, float z, float ax, float az, float ex, float ez) {
    const float len2 = ex * ex + ez * ez;
    const float u = len2 > 0.0f ? std::clamp(((x - ax) * ex + (z - az) * ez) / len2, 0.0f, 1.0f) : 0.0f;
    return std::hypot(x - ax - ex * u, z - az - ez * u);
  };
  const auto laneDistance = [&](float x, float z) {
    float best = 1e9f;
    for (const auto& line : lines)
      for (size_t i = 0; i + 1 < line.size(); ++i)
        best = std::min(best, segmentDistance(x, z, line[i][0], line[i][1], line[i + 1][0] - line[i][0],
                                              line[i + 1][1] - line[i][1]));
    return best;
  };
  const auto circuitDistance = [&](float x, float z) {
    float best = 1e9f;
    const auto& pts = circuit.points;
    for (size_t i = 0; i + 1 < pts.size(); ++i)
      best = std::min(best, segmentDistance(x, z, pts[i].pos[0], pts[i].pos[2], pts[i + 1].pos[0] - pts[i].pos[0],
                                            pts[i + 1].pos[2] - pts[i].pos[2]));
    return best;
  };
  // The objects a tree keeps clear of: their footprints' half extents.
  struct Solid {
    const QadPlacedObject* o;
    float hx, hz;
  };
  std::vector<Solid> solids;
  for (const QadPlacedObject& o : t.set.qad.placed)
    for (const SolidFootprint& f : kSolids)
      if (t.set.qad.types[o.type].name == f.name && std::string(f.name) != "XYTree01")
        solids.push_back({&o, f.hx, f.hz});
  constexpr float kClearance = 30.0f;  // a car's half width and a margin, as off the lanes
  constexpr float kTrunk = 5.0f;
  std::vector<size_t> dropped;
  std::vector<QadPlacedObject> moved;
  for (size_t i = 0; i < t.set.qad.placed.size(); ++i) {
    const QadPlacedObject& o = t.set.qad.placed[i];
    const std::string& name = t.set.qad.types[o.type].name;
    if (name != "XYTree01" && name != "XYWald01") continue;
    const float need = kChaseReach + kTreeReach * o.scale;
    const auto clear = [&](float x, float z) {
      if (std::fabs(LoopMiddleOut(x, z, loopX, loopZ)) < demodata::kLoopHalfWidth + need) return false;
      if (circuitDistance(x, z) < kCircuitAsphalt + need) return false;
      if (laneDistance(x, z) < kClearance + kTrunk * o.scale) return false;
      for (const Solid& s : solids)
        if (FootprintDistance(*s.o, s.hx, s.hz, x, z) < kTrunk * o.scale + 10.0f) return false;
      return true;
    };
    float x = o.position[0], z = o.position[2];
    if (clear(x, z)) continue;
    // Toward the level's middle (the circuit lies all round inside the
    // loop: only its middle gives room).
    float gx = -x, gz = -z;
    const float g = std::hypot(gx, gz);
    if (!(g > 0)) continue;
    gx /= g, gz /= g;
    bool placed = false;
    for (int step = 0; step < 400 && !placed; ++step) {
      x += gx * 10.0f, z += gz * 10.0f;
      if (std::fabs(x) < 100.0f && std::fabs(z) < 100.0f) break;  // the town's middle
      placed = LoopMiddleOut(x, z, loopX, loopZ) > 0 && clear(x, z);
    }
    dropped.push_back(i);  // out of its cell's run in any case
    if (!placed) continue;
    QadPlacedObject back = o;
    back.position[0] = x, back.position[2] = z;
    back.position[1] = height(x, z);
    moved.push_back(back);
  }
  // The moved trees go into the cells they now stand in (the cells keep
  // their runs together), those with no place are left out.
  auto& qad = t.set.qad;
  for (auto it = dropped.rbegin(); it != dropped.rend(); ++it) {
    const size_t index = *it;
    qad.placed.erase(qad.placed.begin() + long(index));
    for (auto& cell : qad.cells) {
      if (index >= cell.firstPlaced && index < size_t(cell.firstPlaced) + cell.placedCount)
        --cell.placedCount;
      else if (cell.firstPlaced > index)
        --cell.firstPlaced;
    }
    for (auto& named : qad.named)
      if (named.placed > index) --named.placed;
  }
  for (const QadPlacedObject& p : moved) {
    const size_t cell = size_t(std::floor(p.position[2] / 1024.0f) + float(qad.height / 2)) * qad.width +
                        size_t(std::floor(p.position[0] / 1024.0f) + float(qad.width / 2));
    PlaceInCell(qad, cell, p);
  }
  if (dropped.size() > moved.size())
    std::fprintf(stderr, "demodata: %zu trees found no place back from the roads\n",
                 dropped.size() - moved.size());
}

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
    if (path == kDir + "Textures/Gras01.PTX") bytes = Checker(0x407830, 8);
    if (path == kDir + "Textures/Asphalt01.PTX") bytes = Checker(0x505458, 16);
    if (path.find("Extra/Gras") != std::string::npos) bytes = GrassTufts();
    if (path.find("Clouds/hemispherical_") != std::string::npos)
      bytes = Clouds(std::atoi(path.c_str() + path.find('_') + 1));
  }
  t.extra.emplace_back(kDir + "Textures/Erde01.PTX", Checker(0x705030, 4));
  t.extra.emplace_back(kDir + "Extra/Env_Cube.TGA", EnvironmentCube());
  for (const auto& [path, bytes] : t.Files()) demodata::WriteFile(tree.game, path, bytes);
  // Grass: more of it at each detail level.
  const float loopX = float(t.set.qad.width) * 512.0f - 200.0f,
              loopZ = float(t.set.qad.height) * 512.0f - 200.0f;
  for (int level = 1; level <= 4; ++level)
    demodata::WriteFile(tree.game, kDir + "Demo.ro" + std::to_string(level),
                        testsupport::BuildGrass(DemoGrass(level, loopX, loopZ, circuit)));
  // A warm late-afternoon look.
  demodata::WriteFile(
      tree.game, kDir + "Demo_00.prc",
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

demodata::Registrar g_Scenario(50, "scenario", WriteScenario);

}  // namespace
