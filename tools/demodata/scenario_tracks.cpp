// The demo scenario's race lines, places and courses: track 1 fitted to the
// middle of the road loop, kept clear of the objects and started on a
// straight; the career's places and the missions' waypoint courses; and
// track 2, the circuit the demo race runs on.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "scenario.h"
#include "traffic.h"

namespace demodata::scenario {

using testsupport::QadPlacedObject;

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
  t.extra.emplace_back(kScenarioDir + "Tracks/Demo_02.trk", testsupport::BuildTrk(trk));
  return trk;
}

}  // namespace demodata::scenario
