// The demo scenario's scenery kept off its roads: the objects off the road
// loop's asphalt and the traffic's lanes, the trees back from the race
// roads.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "scenario.h"
#include "traffic.h"

namespace demodata::scenario {

using testsupport::QadPlacedObject;

namespace {

// The chase camera follows its car this far at most (world units): the far
// chase of the demo's longer car, the hauler, measures some 296.
constexpr float kChaseReach = 300.0f;
// How far a tree of the demo reaches from its trunk at scale 1 (its crown and
// the cards round it; the loaded tree's own size from its foot is some 115,
// the forest's some 87 about the middle of its crown).
constexpr float kTreeReach = 120.0f;
// The circuit's asphalt reaches this far from its line (CircuitShare).
constexpr float kCircuitAsphalt = 100.0f;

}  // namespace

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
      best = std::min(best,
                      segmentDistance(x, z, pts[i].pos[0], pts[i].pos[2], pts[i + 1].pos[0] - pts[i].pos[0],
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

}  // namespace demodata::scenario
