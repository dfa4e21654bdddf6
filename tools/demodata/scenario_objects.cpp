// The demo scenario's objects: the models the tree writer made as plain
// boxes replaced by the demo's shapes, crates, road-side posts and bushes,
// trees and the forest, a sign and a platform for the key paths, smoke,
// collision boxes, track 1's posts and arrow signs, the world's door, barrel
// and fence with the crates a script adds, the circuit's crates and the
// ambient sounds.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "demodata.h"
#include "scenario.h"
#include "traffic.h"
#include "writers/cpo_writer.h"
#include "writers/dyn_writer.h"
#include "writers/mox_writer.h"
#include "writers/mtl_writer.h"
#include "writers/ptx_writer.h"
#include "writers/tree_writer.h"

namespace demodata::scenario {

using testsupport::MoxFile;
using testsupport::MtlFile;
using testsupport::QadObjectType;
using testsupport::QadPlacedObject;

namespace {

MtlFile TexturedMtl(const std::string& texture) {
  MtlFile mtl;
  mtl.materials = {testsupport::MakeTexturedMaterial(1, texture)};
  return mtl;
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

}  // namespace

// A 32 x 32 texture with its mip chain: `base` with a lighter checker of
// `cells` cells per edge.
std::string Checker(uint32_t base, int cells, uint32_t alpha) {
  auto texel = [=](uint32_t x, uint32_t y, uint32_t level) {
    const uint32_t size = 32 >> level;
    const bool light = ((x * uint32_t(cells) / size + y * uint32_t(cells) / size) & 1) != 0;
    uint32_t r = (base >> 16) & 0xFF, g = (base >> 8) & 0xFF, b = base & 0xFF;
    if (light) r = (r * 3 + 255) / 4, g = (g * 3 + 255) / 4, b = (b * 3 + 255) / 4;
    return alpha << 24 | r << 16 | g << 8 | b;
  };
  return testsupport::BuildPtx(testsupport::MakeArgbPtx(32, 32, 6, texel));
}

// A model in the scenario's "Objects" folder with its material file and
// texture, and its kickable variant when asked for.
void Model(testsupport::ScenarioTree& t, const std::string& name, const MoxFile& mox, uint32_t colour,
           bool kickable) {
  const std::string texture = name + ".tga";
  t.extra.emplace_back(kScenarioDir + "Objects/" + name + ".mox", testsupport::BuildMox(mox));
  t.extra.emplace_back(kScenarioDir + "Objects/" + name + ".MTL",
                       testsupport::BuildMtl(TexturedMtl(texture)));
  t.extra.emplace_back(kScenarioDir + "Objects/Textures/" + name + ".PTX", Checker(colour, 4));
  if (!kickable) return;
  t.extra.emplace_back(kScenarioDir + "Objects/" + name + "_kp.mox", testsupport::BuildMox(mox));
  t.extra.emplace_back(kScenarioDir + "Objects/" + name + "_kp.MTL",
                       testsupport::BuildMtl(TexturedMtl(texture)));
}

MoxFile Box(float hx, float hy, float hz) {
  MoxFile box = testsupport::MakeBoxMox(hx, hy, hz);
  box.nodes[0].local[13] = hy;  // standing on the ground
  return box;
}

// A collision file of one box standing on the model's origin.
void BoxCollision(testsupport::ScenarioTree& t, const std::string& name, std::array<float, 3> edges) {
  testsupport::CpoFile cpo;
  cpo.Box(edges, {0, edges[1] / 2, 0}).End();
  t.extra.emplace_back(kScenarioDir + "Colli/" + name + ".cpo", testsupport::BuildCpo(cpo));
}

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
    if (path == kScenarioDir + "Objects/Textures/Busch01.PTX") bytes = Leaves(0x3A7A28, 3);

  // The tree near the start view: bark and leaves of its own.
  std::erase_if(t.extra, [](const auto& f) {
    return f.first.find("Objects/Tree01") != std::string::npos ||
           f.first.find("Textures/Tree01_") != std::string::npos;
  });
  t.extra.emplace_back(kScenarioDir + "Objects/Tree01.tree", testsupport::BuildTree(testsupport::MakeTree(
                                                                 70, 45, 40, 16, "Rinde.tga", "Laub.tga")));
  t.extra.emplace_back(kScenarioDir + "Objects/Textures/Rinde.PTX", Checker(0x5A4028, 2));
  t.extra.emplace_back(kScenarioDir + "Objects/Textures/Laub.PTX", Leaves(0x2E6B22, 1));
  // The forest: impostor trees with their material file.
  t.extra.emplace_back(kScenarioDir + "Objects/Wald01.trx",
                       testsupport::BuildTrx(testsupport::MakeImpostorTree(80, 55, 24, 22)));
  t.extra.emplace_back(kScenarioDir + "Objects/Wald01.MTL",
                       testsupport::BuildMtl(testsupport::MakeImpostorMtl("Stamm.tga", "Nadeln.tga")));
  t.extra.emplace_back(kScenarioDir + "Objects/Textures/Stamm.PTX", Checker(0x4A3520, 2));
  t.extra.emplace_back(kScenarioDir + "Objects/Textures/Nadeln.PTX", Leaves(0x1F5A2A, 2));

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
  t.extra.emplace_back(kScenarioDir + "Dyn/Kisten.dyn", testsupport::BuildDyn(dyn));
}

}  // namespace demodata::scenario
