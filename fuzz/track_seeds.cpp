// track_fuzz_seeds <folder>: writes the seed inputs of the track-data fuzz
// targets and of the vegetation's, made by the fixture writers, one
// sub-folder per target (road_net, race_line, track_objects, waypoints,
// rail_paths, tree, trx).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "writers/scenario_tree_writer.h"
#include "writers/track_writer.h"
#include "writers/tree_writer.h"

namespace {

using namespace testsupport;
namespace fs = std::filesystem;

fs::path g_Root;

void Seed(const std::string& target, const std::string& name, const std::string& bytes) {
  fs::create_directories(g_Root / target);
  std::ofstream(g_Root / target / name, std::ios::binary) << bytes;
}

const std::vector<std::array<float, 3>> kSquare = {
    {-500, 0, -500}, {500, 0, -500}, {500, 0, 500}, {-500, 0, 500}};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  g_Root = argv[1];
  ScenarioSetOptions demo;
  demo.width = demo.height = 4;
  const ScenarioTree tree = MakeScenarioTree(demo);

  Seed("road_net", "demo_loop", BuildRoadNet(tree.roads));
  Seed("road_net", "square", BuildRoadNet(MakeRoadLoop(kSquare)));
  Seed("road_net", "grid", BuildRoadNet(MakeRoadGrid(4, 3, 300)));

  Seed("race_line", "demo_loop", BuildTrk(tree.raceLine));
  Seed("race_line", "circle", BuildTrk(MakeCircleRaceLine(48, 900)));
  std::vector<std::array<float, 3>> wavy;
  for (int i = 0; i < 40; ++i) wavy.push_back({float(i % 7) * 40, 0, float(i) * 60});
  TrkFile open = MakeRaceLine(wavy, false);
  open.version = 0x10000;
  Seed("race_line", "open_v10000", BuildTrk(open));
  open.version = 0xFFFF;
  Seed("race_line", "open_v0ffff", BuildTrk(open));

  std::vector<TobObject> objects;
  for (int i = 0; i < 12; ++i) {
    TobObject o;
    o.type = int16_t(i % 5);
    o.pos[0] = float(i % 4) * 30 - 40;
    o.pos[1] = float(i) * 10;
    o.pos[2] = float(i) * 300 - 1900;
    o.scale = i % 3 == 0 ? 0 : 1.5f;
    objects.push_back(o);
  }
  Seed("track_objects", "wide", BuildTob(objects));
  Seed("track_objects", "narrow", BuildTob(objects, false) + std::string(1, '\0'));

  WypFile wyp = tree.waypoints;
  wyp.routes.push_back(WypRoute{"Short", 1, 2});
  Seed("waypoints", "demo", BuildWyp(wyp));
  wyp.version = 0x10000;
  Seed("waypoints", "v10000", BuildWyp(wyp));

  // The first byte d splits the rest (n bytes) after d x n / 255 bytes of
  // list; the list grows by blank lines until some d splits it exactly.
  auto rail = [&](const std::string& bytes) {
    std::string list = "#Track R\r\n#Object Zug\r\n#Track Other\r\n";
    for (;;) {
      const size_t n = list.size() + bytes.size();
      for (size_t d = 0; d < 256; ++d)
        if (d * n / 255 == list.size()) return std::string(1, char(d)) + list + bytes;
      list += "\r\n";
    }
  };
  Seed("rail_paths", "loop", rail(BuildRail({0, 2, 4}, 2)));
  Seed("rail_paths", "back", rail(BuildRail({1})));

  Seed("tree", "small", BuildTree(MakeTree(60, 40, 4, 14, "R.tga", "L.tga")));
  Seed("tree", "dense", BuildTree(MakeTree(90, 50, 24, 10, "Rinde.tga", "Blatt.tga")));
  Seed("tree", "untextured", BuildTree(MakeTree(30, 20, 2, 8, "", "")));
  Seed("trx", "small", BuildTrx(MakeImpostorTree(80, 55, 4, 20)));
  Seed("trx", "dense", BuildTrx(MakeImpostorTree(120, 70, 16, 12)));
  // A card group's first index at the top of its field (it once wrapped when
  // moved behind the mesh's triangles).
  TrxFile wraps = MakeImpostorTree(80, 55, 4, 20);
  wraps.cardGroups[0].firstIndex = 0x7FFFFFFF;
  Seed("trx", "first_index_wraps", BuildTrx(wraps));
  return 0;
}
