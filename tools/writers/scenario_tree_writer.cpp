#include "writers/scenario_tree_writer.h"

#include <algorithm>

#include "writers/cpo_writer.h"
#include "writers/mox_writer.h"
#include "writers/mtl_writer.h"
#include "writers/ptx_writer.h"
#include "writers/tree_writer.h"

namespace testsupport {

std::string SolidPtx(uint32_t argb) {
  return BuildPtx(MakeArgbPtx(4, 4, 1, [argb](uint32_t, uint32_t, uint32_t) { return argb; }));
}

std::vector<std::pair<std::string, std::string>> ScenarioTree::Files() const {
  std::vector<std::pair<std::string, std::string>> files = set.Files();
  const std::string dir = set.Folder();
  files.emplace_back(dir + "Tracks/Roads.net", BuildRoadNet(roads));
  files.emplace_back(dir + "Tracks/" + set.name + "_01.trk", BuildTrk(raceLine));
  if (!trackObjects.empty())
    files.emplace_back(dir + "Tracks/" + set.name + "_01.tob", BuildTob(trackObjects));
  files.emplace_back(dir + set.name + ".wyp", BuildWyp(waypoints));
  const std::string bytes = BuildGrass(grass);
  for (int n = 1; n <= 4; ++n) files.emplace_back(dir + set.name + ".ro" + std::to_string(n), bytes);
  files.insert(files.end(), extra.begin(), extra.end());
  return files;
}

namespace {

// A box model standing on the ground for an object type, its material file
// and its texture (and a kickable variant for kickable types).
void WriteBoxModel(ScenarioTree& t, const QadObjectType& type, float hx, float hy, float hz) {
  const std::string objects = t.set.Folder() + "Objects/";
  MoxFile box = MakeBoxMox(hx, hy, hz);
  box.nodes[0].local[13] = hy;  // standing on the ground
  MtlFile mtl;
  MtlMaterial m;
  m.id = 1;
  m.matClass = std::array<int, 4>{0, 1, 0, 0};
  m.tex1Name = type.name + ".tga";
  mtl.materials = {m};
  t.extra.emplace_back(objects + type.name + ".mox", BuildMox(box));
  t.extra.emplace_back(objects + type.name + ".MTL", BuildMtl(mtl));
  t.extra.emplace_back(objects + "Textures/" + type.name + ".PTX", SolidPtx(0xFF909090));
  if (type.kickClassPlusOne > 1) {
    t.extra.emplace_back(objects + type.name + "_kp.mox", BuildMox(box));
    t.extra.emplace_back(objects + type.name + "_kp.MTL", BuildMtl(mtl));
  }
}

}  // namespace

uint16_t AddBoxType(ScenarioTree& t, const QadObjectType& type, float hx, float hy, float hz) {
  t.set.qad.types.push_back(type);
  WriteBoxModel(t, type, hx, hy, hz);
  return uint16_t(t.set.qad.types.size() - 1);
}

ScenarioTree MakeScenarioTree(const ScenarioSetOptions& options) {
  ScenarioTree t;
  t.set = MakeScenarioSet(options);
  const std::string dir = t.set.Folder();
  const float halfW = float(t.set.qad.width) * 512.0f, halfH = float(t.set.qad.height) * 512.0f;

  // Ground textures, one colour each.
  uint32_t colour = 0xFF406020;
  for (const std::string& name : t.set.qad.textureNames) {
    t.extra.emplace_back(dir + "Textures/" + name + ".PTX", SolidPtx(colour));
    colour += 0x00202020;
  }

  // A box per object type; trees have files of their own kind, named
  // without the type name's first two characters.
  for (const QadObjectType& type : t.set.qad.types) {
    if (type.kind == 16 && type.name.size() > 2) {
      const std::string name = type.name.substr(2);
      t.extra.emplace_back(dir + "Objects/" + name + ".tree",
                           BuildTree(MakeTree(60, 40, 16, 14, name + "_Rinde.tga", name + "_Laub.tga")));
      t.extra.emplace_back(dir + "Objects/Textures/" + name + "_Rinde.PTX", SolidPtx(0xFF604830));
      t.extra.emplace_back(dir + "Objects/Textures/" + name + "_Laub.PTX", SolidPtx(0xFF307020));
    }
    if (type.kind == 16 || type.kind == 17) continue;
    WriteBoxModel(t, type, 8, 12, 8);
  }

  // A collision box for every name of the collision list, with a group for
  // the model's root node.
  for (const std::string& name : t.set.colliList) {
    CpoFile cpo;
    cpo.groupSlots = 1;
    cpo.Box({16, 24, 16}, {0, 12, 0}).Group("Root").Box({4, 4, 4}, {0, 30, 0}).End();
    t.extra.emplace_back(dir + "Colli/" + name + ".cpo", BuildCpo(cpo));
  }

  // Cloud pictures 1 to 6.
  for (int i = 1; i <= 6; ++i) {
    char name[40];
    std::snprintf(name, sizeof name, "Clouds/hemispherical_%03d.PTX", i);
    t.extra.emplace_back(dir + name, SolidPtx(0xFFC0D0F0 - uint32_t(i) * 0x101010));
  }

  // A road loop 200 units inside the grid's edge, its race line, a route
  // along it and a train path over it.
  const float x = halfW - 200, z = halfH - 200;
  const std::vector<std::array<float, 3>> corners = {{-x, 0, -z}, {x, 0, -z}, {x, 0, z}, {-x, 0, z}};
  t.roads = MakeRoadLoop(corners);
  std::vector<std::array<float, 3>> line;
  for (size_t c = 0; c < corners.size(); ++c) {
    const auto& a = corners[c];
    const auto& b = corners[(c + 1) % corners.size()];
    for (int k = 0; k < 8; ++k) {
      const float s = float(k) / 8.0f;
      line.push_back({a[0] + (b[0] - a[0]) * s, 0, a[2] + (b[2] - a[2]) * s});
    }
  }
  line.push_back(line[0]);  // a closed line ends where it starts
  t.raceLine = MakeRaceLine(line, true);
  // A section with one checkpoint gate across the road at each corner.
  for (uint16_t side = 0; side < 4; ++side) {
    const TrkPoint& p = t.raceLine.points[side * 8u];
    t.raceLine.sections.push_back(TrkSection{uint16_t(side * 8), uint16_t(side * 8 + 8), side, 1, 0});
    TrkGate gate;
    std::copy(p.pos, p.pos + 3, gate.pos);
    std::copy(p.axes, p.axes + 9, gate.axes);
    gate.delay = float(side);
    gate.flags = side % 2;
    t.raceLine.gates.push_back(gate);
  }
  t.waypoints.routes = {WypRoute{"Ring", 0, 4}};
  for (const auto& c : corners) {
    WypWaypoint w;
    w.pos[0] = c[0];
    w.pos[2] = c[2];
    t.waypoints.waypoints.push_back(w);
  }
  t.extra.emplace_back(dir + "default.trn", "#Track Ring.rail\r\n#Object Zug\r\n");
  t.extra.emplace_back(dir + "Tracks/Ring.rail", BuildRail({0, 2, 4, 6}));
  // The helicopter flies the loop the other way round.
  t.extra.emplace_back(dir + "default.hli", "#Track Back.rail\r\n#Object Heli\r\n");
  t.extra.emplace_back(dir + "Tracks/Back.rail", BuildRail({1, 7, 5, 3}, 2));

  // Grass with its textures: one tuft in each 256-unit cell.
  t.grass = MakeGrassFile(t.set.qad.width * 4, t.set.qad.height * 4, 2, 1);
  for (const std::string& name : t.grass.textureNames)
    t.extra.emplace_back(dir + "Extra/" + name.substr(0, name.size() - 4) + ".PTX", SolidPtx(0xC0308020));
  return t;
}

}  // namespace testsupport
