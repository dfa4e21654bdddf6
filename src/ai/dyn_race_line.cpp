// The path planner's lifecycle and its levels: the pieces of the road path,
// level 3 sampled along them, the corridors, the pinning at the car, the
// relaxation of the line and the refinement into the finer levels.

#include "ai/dyn_race_line.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "ai/road_curve.h"
#include "ai/road_net.h"
#include "state/car_record.h"

namespace {

// Turns a list of road edges and the car's place and heading into a smooth line inside the road's
// limits. Plan lays the edges out as curve pieces, samples them into the stations of level 3,
// relaxes that line, and refines it into levels 2, 1 and 0 before merging them. A station holds a
// road point and a sideways offset from it; relaxation moves the offset alone. Within a level the
// order is fixed: limits first, then obstacles, then pins, then relaxation, since setting the
// limits wipes the other two. Allocate must have succeeded before Plan does anything.
constexpr float kShortestLookahead = 1500.0f;
constexpr float kCoarseSpacing = 360.0f;  // one level-3 sample per started 360 units of a segment piece
constexpr float kFinestSpacing = 32.0f;
constexpr int32_t kFinerLeast = 8, kFinerMost = 16;  // stations of a finer level
// The least count keeps a level from stopping on early sweeps that happen to move little; the most
// bounds the work when a line does not settle.
constexpr int32_t kLeastSweeps = 7, kMostSweeps = 500;
constexpr int32_t kMostSamples = 4096;  // per piece, whatever length a road file claims
// Divisors below this count as zero, so parallel lines and points that coincide give a fallback
// value instead of a huge one.
constexpr float kTiny = 1e-8f;

Vec3 V(const float* p) {
  return Vec3{p[0], p[1], p[2]};
}

void Put(float* out, const Vec3& v) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = v.z;
}

// Offset along `lateral` (from `origin`) at which the lateral line meets the
// line through `point` along `direction`, both taken in x and z; 0 when they
// are parallel.
float MeetLateralLine(const float* origin, const float* lateral, const Vec3& point, const Vec3& direction) {
  // Solves origin + offset x lateral = point + m x direction by cross products in x and z. With
  // origin 0, 0, lateral 1, 0, point 30, -50 and direction 0, 1 the divisor is 1 and the offset
  // 30.
  const float divisor = lateral[0] * direction.z - lateral[2] * direction.x;
  if (std::fabs(divisor) < kTiny) return 0.0f;
  return ((point.x - origin[0]) * direction.z - (point.z - origin[2]) * direction.x) / divisor;
}

// Keeps offset and point in step. Code that writes one of them alone, as ClampLine and RefineLevel
// do, relies on a later call of this to bring them together again.
void SetLineOffset(PathStation& s, float offset) {
  s.lineOffset = offset;
  Put(s.linePoint, V(s.roadPoint) + V(s.lateral) * offset);
}

// Closes the working corridor to the present offset, so the clamp in RelaxLevel takes back a push
// away from it. Set the offset first; SetRoadLimits opens the corridor again.
void Pin(PathStation& s) {
  s.workLeft = s.workRight = s.lineOffset;
}

}  // namespace

// ---- Lifecycle -------------------------------------------------------------------

void DynRaceLine::Init() {
  Free();
  roadNet = nullptr;
  capacity = 0;
  pathEdgeCount = 0;
  request = PlanRequest{};
  ownBody = ownTrailer = nullptr;
  Reset();
}

// All or nothing: when one array cannot be had, the others are freed too. The capacity is set
// last, so a failed call leaves it at 0 and Plan returns at once.
bool DynRaceLine::Allocate(RoadNet* net) {
  Free();
  roadNet = net;
  for (auto& level : levels) level.reset(new (std::nothrow) PathStation[kStations]());
  merged.reset(new (std::nothrow) PathStation[kMergedStations]());
  pieces.reset(new (std::nothrow) PathPiece[kPieces]());
  bool ok = merged && pieces;
  for (auto& level : levels) ok = ok && level;
  if (!ok) {
    Free();
    return false;
  }
  capacity = kStations;
  return true;
}

void DynRaceLine::Free() {
  for (auto& level : levels) level.reset();
  merged.reset();
  pieces.reset();
  capacity = 0;
  Reset();
}

// Empties the counts and puts scale, look-ahead and margin back to their defaults, so a caller's
// own values have to be set afterwards. The arrays and their capacity stay; a link of -1 means
// none.
DynRaceLine* DynRaceLine::Reset() {
  for (int i = 0; i < kLevels; ++i) {
    levelCount[i] = levelFirst[i] = 0;
    levelLink[i] = -1;
    sweeps[i] = 0;
  }
  pieceCount = piecesVisited = mergedCount = 0;
  pathEdgeCount = obstacleCount = 0;
  scale = 0.5f;
  lookahead = 2000.0f;
  margin = 10.0f;
  return this;
}

// Gives null when the global road network has no edges or memory runs out. The caller owns the
// result and returns it through FreeCarAiModule; it keeps a pointer to the network, which must
// outlive its use.
DynRaceLine* CreateCarAiModule() {
  if (RoadNetwork.edgeCount <= 0) return nullptr;
  DynRaceLine* module = new (std::nothrow) DynRaceLine;
  if (!module) return nullptr;
  module->Init();
  if (!module->Allocate(&RoadNetwork)) {
    delete module;
    return nullptr;
  }
  return module;
}

void FreeCarAiModule(DynRaceLine* module) {
  if (!module) return;
  module->Free();
  delete module;
}

// ---- The plan ------------------------------------------------------------------------

Vec3 CatmullRomPoint(const Vec3& pm1, const Vec3& p0, const Vec3& p1, const Vec3& p2, float c) {
  // The spline is written as a road curve: both end points, then both tangents, each half the
  // distance between the neighbours of its end. c = 0 gives p0 and c = 1 gives p1; for evenly
  // spaced points 0, 10, 20, 30 the middle is 15.
  float curve[12];
  Put(curve, p0);
  Put(curve + 3, p1);
  Put(curve + 6, (p1 - pm1) * 0.5f);
  Put(curve + 9, (p2 - p0) * 0.5f);
  return RoadCurvePoint(curve, c);
}

void DynRaceLine::Plan(const PlanRequest& r) {
  request = r;
  // Emptied before the early return, so a plan that cannot be made leaves no stations of the last
  // one in the counts.
  for (int i = 0; i < kLevels; ++i) {
    levelCount[i] = levelFirst[i] = 0;
    levelLink[i] = -1;
    sweeps[i] = 0;
  }
  mergedCount = 0;
  if (!roadNet || capacity <= 0) return;  // freed, or never allocated

  BuildCoarseLevel();
  if (levelCount[3] <= 1) {
    mergedCount = 0;
    return;
  }
  sweeps[3] = RelaxLevel(3, 0.5f);
  // Indexed by level: a quarter of the coarser level's tolerance each time, from 0.5 on level 3
  // down to 0.0078125 on level 0. A level that RefineLevel leaves empty passes through RelaxLevel
  // unharmed and leaves the finer ones empty as well.
  static constexpr float kTolerance[3] = {0.0078125f, 0.03125f, 0.125f};
  for (int level = 2; level >= 0; --level) {
    RefineLevel(level + 1, level);
    sweeps[level] = RelaxLevel(level, kTolerance[level]);
  }

  MergeLevels();
  ComputeTurnRadii();
  if (mergedCount >= 2) {
    PathStation* m = merged.get();
    // Running sums of straight distances between neighbouring stations, one along the line and one
    // along the road points. The second differs from roadDistance, which comes from the lengths of
    // the pieces.
    m[0].lineDistance = m[0].roadPointDistance = 0;
    for (int32_t k = 1; k < mergedCount; ++k) {
      m[k].lineDistance = m[k - 1].lineDistance + Length(V(m[k].linePoint) - V(m[k - 1].linePoint));
      m[k].roadPointDistance = m[k - 1].roadPointDistance + Length(V(m[k].roadPoint) - V(m[k - 1].roadPoint));
    }
  }
}

// The lateral is the forward direction turned in x and z, so it stays level on a slope: forward 0,
// 0, 1 gives lateral 1, 0, 0 and up 0, 1, 0. The line starts on the road point, but the offset is
// not written, so callers clear the station first.
void DynRaceLine::MakeStation(int32_t piece, float t, float roadDistance, PathStation& s) const {
  const PathPiece& p = pieces[piece];
  const Vec3 point = RoadCurvePoint(p.curve, t);
  const Vec3 forward = NormalizeSafe(RoadCurveDerivative(p.curve, t));
  const Vec3 lateral = NormalizeSafe(Vec3{forward.z, 0, -forward.x});
  const Vec3 up = NormalizeSafe(Cross(forward, lateral));
  Put(s.roadPoint, point);
  Put(s.linePoint, point);
  Put(s.forward, forward);
  Put(s.lateral, lateral);
  Put(s.up, up);
  s.piece = piece;
  s.pieceT = t;
  s.roadDistance = roadDistance;
}

void DynRaceLine::SetRoadLimits(PathStation& s) const {
  const PathPiece& p = pieces[s.piece];
  float left = p.leftLimit, right = p.rightLimit;
  // The meaning of step depends on the kind of piece: an index into pathEdges for a segment, a
  // transition's number otherwise. A transition has one fixed pair of limits, while a segment's
  // are read from its lane profile at this place.
  if (!p.isTransition) {
    float profile[4];
    SampleLaneProfile(roadNet->edges[pathEdges[p.step]].segment, p.reversed != 0, s.pieceT, profile);
    left = profile[0];
    right = profile[3];
  }
  s.leftLimit = left + margin;
  s.rightLimit = right - margin;
  // A road narrower than two margins would turn the limits round; they meet in the middle instead.
  // Limits of -6 and 8 with a margin of 10 become 4 and -2, then both 1.
  if (s.leftLimit > s.rightLimit) s.leftLimit = s.rightLimit = 0.5f * (s.leftLimit + s.rightLimit);
  s.workLeft = s.leftLimit;
  s.workRight = s.rightLimit;
  s.blockedFrom = s.blockedTo = 0;
}

// A distance right on a joint belongs to the earlier piece, and one past the end to the last
// piece. Without pieces the result is -1.
int32_t DynRaceLine::PieceAtDistance(float roadDistance) const {
  for (int32_t p = 0; p < pieceCount; ++p)
    if (pieces[p].startDistance + pieces[p].length >= roadDistance) return p;
  return pieceCount - 1;
}

void DynRaceLine::BuildCoarseLevel() {
  obstacleCount = 0;
  levelCount[3] = levelFirst[3] = 0;
  levelLink[3] = -1;
  piecesVisited = pieceCount = pathEdgeCount = 0;
  const RoadNet& net = *roadNet;
  const float reach = std::max(lookahead, kShortestLookahead);

  // The path edges up to the look-ahead (the car is somewhere on the first).
  const int32_t asked = request.pathEdges ? std::min(request.pathEdgeCount, int32_t(kPathEdges)) : 0;
  float sum = 0;
  for (int32_t i = 0; i < asked; ++i) {
    const int16_t e = request.pathEdges[i];
    if (e < 0 || e >= net.edgeCount) break;  // not an edge of this network: the path ends here
    // The first edge counts as nothing, since the car may already be near its end. With a reach of
    // 2000 and lengths 600, 900, 1200 and 500 the sum runs 0, 900, 2100, and the fourth edge is
    // left out.
    if (i == 0) sum = -net.edges[e].length;
    if (sum >= reach) break;
    pathEdges[pathEdgeCount++] = e;
    sum += net.edges[e].length;
  }
  if (pathEdgeCount == 0) return;

  // The transition into each edge from the one before it.
  int16_t transition[kPathEdges];
  uint8_t transitionReversed[kPathEdges];
  for (int32_t j = 0; j < pathEdgeCount; ++j) {
    transition[j] = -1;
    transitionReversed[j] = 0;
    if (j == 0) continue;
    const RoadEdge& edge = net.edges[pathEdges[j]];
    const int16_t before = net.edges[pathEdges[j - 1]].segment, here = edge.segment;
    const RoadNode& node = net.nodes[edge.fromNode];
    // Looks through the transitions of the node where this edge begins. One stored from this
    // segment to the previous one serves too, driven backwards; the first match wins, and with
    // none the two segments join directly.
    for (int32_t k = node.firstTransition; k < node.firstTransition + node.transitionCount; ++k) {
      const RoadTransition& t = net.transitions[k];
      if (t.segmentA == before && t.segmentB == here) {
        transition[j] = int16_t(k);
        break;
      }
      if (t.segmentA == here && t.segmentB == before) {
        transition[j] = int16_t(k);
        transitionReversed[j] = 1;
        break;
      }
    }
  }

  // The pieces: per edge its transition (when it has one), then its segment.
  float distance = 0;
  for (int32_t j = 0; j < pathEdgeCount; ++j) {
    const RoadEdge& edge = net.edges[pathEdges[j]];
    const RoadSegment& segment = net.segments[edge.segment];
    if (transition[j] >= 0) {
      const RoadTransition& t = net.transitions[transition[j]];
      PathPiece& p = pieces[pieceCount++];
      p = PathPiece{};
      if (transitionReversed[j])
        ReverseSplineSegment(p.curve, t.start);
      else
        std::copy(t.start, t.start + 12, p.curve);
      p.length = t.length;
      p.tStart = 0;
      p.tEnd = 1;
      p.step = transition[j];
      p.isTransition = 1;
      p.reversed = transitionReversed[j];
      // The tightest limit on either side holds for the whole transition, so the corridor fits at
      // its narrowest place.
      float largestLeft = t.limits[0][0], smallestRight = t.limits[0][1];
      for (const auto& limit : t.limits) {
        largestLeft = std::max(largestLeft, limit[0]);
        smallestRight = std::min(smallestRight, limit[1]);
      }
      // Driven backwards, the sides swap and change sign: -100 to 150 becomes -150 to 100.
      p.leftLimit = p.reversed ? -smallestRight : largestLeft;
      p.rightLimit = p.reversed ? -largestLeft : smallestRight;
      p.startDistance = distance;
      distance += p.length;
    }
    PathPiece& p = pieces[pieceCount++];
    p = PathPiece{};
    if (edge.reversed)
      ReverseSplineSegment(p.curve, segment.start);
    else
      std::copy(segment.start, segment.start + 12, p.curve);
    // Where a transition leaves or joins this segment, in this piece's
    // direction: a flag tells whether the junction lies at the segment's end
    // (set) or at its start.
    p.tStart = 0;
    if (transition[j] >= 0) {
      const RoadTransition& t = net.transitions[transition[j]];
      // The segment being entered is A when the transition is reversed and B otherwise. A place of
      // 0.9 with the flag set is reached against the segment's direction, so the piece starts at
      // 0.1; without the flag the place is taken as it is.
      const float at = transitionReversed[j] ? t.tOnA : t.tOnB;
      const bool flag = transitionReversed[j] ? t.flagA != 0 : t.flagB != 0;
      p.tStart = flag ? 1 - at : at;
    }
    p.tEnd = 1;
    if (j + 1 < pathEdgeCount && transition[j + 1] >= 0) {
      const RoadTransition& t = net.transitions[transition[j + 1]];
      const float at = transitionReversed[j + 1] ? t.tOnB : t.tOnA;
      const bool flag = transitionReversed[j + 1] ? t.flagB != 0 : t.flagA != 0;
      p.tEnd = flag ? at : 1 - at;
    }
    // The length is shared out by curve parameter: 0.1 to 0.9 of a 1000-unit segment counts as
    // 800.
    p.length = (p.tEnd - p.tStart) * segment.length;
    p.step = int16_t(j);
    p.reversed = edge.reversed != 0;
    p.afterTransition = transition[j] >= 0;
    p.startDistance = distance;
    distance += p.length;
  }

  // Level 3: samples along the pieces from the car's place on, until the
  // look-ahead is covered or the level is full.
  PathStation* level = levels[3].get();
  const Vec3 car = V(request.position);
  bool searching = true;
  int32_t k = 0;
  float covered = 0;
  bool full = false;
  for (int32_t pi = 0; pi < pieceCount && !full; ++pi) {
    const PathPiece& p = pieces[pi];
    ++piecesVisited;
    int32_t samples;
    float du;
    bool skipFirst;
    if (!p.isTransition) {
      const float n = std::ceil(p.length / kCoarseSpacing);
      // A length of 800 gives three samples, at 0, 1/3 and 2/3. The bound is applied before the
      // conversion, so an enormous length cannot overflow the integer, and a zero or NaN length
      // falls to one sample.
      samples = n >= 1 ? int32_t(std::min(n, float(kMostSamples))) : 1;
      du = 1.0f / float(samples);
      skipFirst = p.afterTransition != 0;
    } else if (searching) {
      samples = 1;
      du = 1.0f;
      skipFirst = false;
    } else {
      // Past the car a transition gives just its middle as a station: its first sample is skipped
      // here, and so is the first of the segment after it.
      samples = 2;
      du = 0.5f;
      skipFirst = true;
    }
    const int32_t total = samples + (pi == pieceCount - 1 ? 1 : 0);  // the path's end is sampled too
    for (int32_t s = 0; s < total && !full; ++s) {
      const float u = std::min(float(s) * du, 1.0f);
      const float t = p.tStart + u * (p.tEnd - p.tStart);
      const bool skipped = s == 0 && skipFirst;
      if (searching) {
        const float un = std::min(float(s + 1) * du, 1.0f);
        const float tn = p.tStart + un * (p.tEnd - p.tStart);
        const Vec3 at = RoadCurvePoint(p.curve, t), d = RoadCurveDerivative(p.curve, t);
        const Vec3 next = RoadCurvePoint(p.curve, tn), dn = RoadCurveDerivative(p.curve, tn);
        Vec3 heading = V(request.heading);
        // The request's own heading is turned to agree with the road's direction, so PinLineAtCar
        // later uses the turned one.
        if (Dot(heading, d + dn) < 0) Put(request.heading, -heading);
        // The car lies between two samples when it has passed the plane across the road at this
        // one but not at the next. A car behind a piece's first sample starts there. If no sample
        // fits, the level stays empty and Plan ends without a line.
        const bool found =
            (Dot(car - at, d) >= 0 && Dot(car - next, dn) < 0) || (s == 0 && Dot(car - at, d) < 0);
        if (!found) continue;
        searching = false;
      }
      // Tested after the search, so a skipped sample can still find the car; the level then begins
      // at the next sample.
      if (skipped) continue;
      PathStation& st = level[k];
      st = PathStation{};
      MakeStation(pi, t, p.startDistance + u * p.length, st);
      st.atJunction = p.isTransition != 0;
      if (k >= 1) {
        PathStation& previous = level[k - 1];
        covered += Length(V(st.roadPoint) - V(previous.roadPoint));
        // A strip's length is known once the station after it exists, so it is filled in one
        // station late.
        previous.stripLength = st.roadDistance - previous.roadDistance;
        if (obstacleCount < kObstacles) CollectStripObstacles(k);
      }
      ++k;
      full = k >= capacity || covered >= reach;
    }
  }

  levelCount[3] = k;
  levelFirst[3] = 0;
  if (k >= 2) {
    InsertionSortFloatPairs(obstacleCount, obstacleOrder);
    // Obstacles are left out on this level. The limits come first because setting them would undo
    // the pins at the car and at the far end.
    ApplyCorridor(3, false);
    PinLineAtCar(3);
    Pin(level[k - 1]);
  }
}

// ---- Corridors and the line --------------------------------------------------------------

void DynRaceLine::ApplyCorridor(int level, bool withObstacles) {
  PathStation* s = levels[level].get();
  for (int32_t k = levelFirst[level]; k < levelCount[level]; ++k) SetRoadLimits(s[k]);
  if (withObstacles) ApplyObstaclesToCorridor(level);
}

void DynRaceLine::PinLineAtCar(int level) {
  PathStation* s = levels[level].get();
  const int32_t first = levelFirst[level], count = levelCount[level];
  if (first >= count) return;
  const Vec3 car = V(request.position), heading = V(request.heading);
  auto offsetAt = [&](const PathStation& st) {
    return MeetLateralLine(st.roadPoint, st.lateral, car, heading);
  };
  PathStation& at = s[first];
  // The start is where the car's heading line crosses the station's lateral, held within the
  // road's limits even when the car is outside them.
  SetLineOffset(at, std::min(std::max(offsetAt(at), at.leftLimit), at.rightLimit));
  Pin(at);
  // On the finer levels the second station is held too, so that the line leaves along the car's
  // heading. It is left free when the heading would carry it off the road.
  if (level != 3 && first + 1 < count) {
    PathStation& next = s[first + 1];
    const float offset = offsetAt(next);
    if (offset >= next.leftLimit && offset <= next.rightLimit) {
      SetLineOffset(next, offset);
      Pin(next);
    }
  }
}

int32_t DynRaceLine::RelaxLevel(int level, float tolerance) {
  PathStation* s = levels[level].get();
  const int32_t first = levelFirst[level], count = levelCount[level];
  // Pushes start at zero, but the bias is kept: it carries motion from one sweep to the next and
  // from a coarser level into this one.
  for (int32_t k = first; k < count; ++k) s[k].push = 0;
  int32_t done = 0;
  for (;;) {
    // Each interior station is pulled towards the chord of its neighbours,
    // and they towards it.
    for (int32_t k = first + 1; k < count - 1; ++k) {
      const Vec3 previous = V(s[k - 1].linePoint);
      const Vec3 chord = V(s[k + 1].linePoint) - previous;
      const Vec3 rel = V(s[k].linePoint) - previous;
      const float chordSq = Dot(chord, chord);
      const float along = chordSq > kTiny ? Dot(rel, chord) / chordSq : 0.0f;
      // The sideways distance from the chord between the neighbours. At 8, with no bias, the
      // station gets a push of -4 and each neighbour +2, so the three together do not drift
      // sideways.
      const float u = Dot(V(s[k].lateral), rel - chord * along);
      const float a = 0.707f * s[k].bias;
      // Pushes are gathered for the whole level before a station moves, so the result does not
      // favour one direction of travel.
      s[k].push += 0.5f * a - 0.5f * u;
      s[k - 1].push += 0.25f * u + 0.25f * a;
      s[k + 1].push += 0.25f * u + 0.25f * a;
    }
    // Apply the pushes inside the corridors, passing blocked spans on the
    // side the first of a run of them chose.
    float largest = 0;
    int side = 0;  // -1 left of a blocked span, +1 right of it, 0 none chosen
    for (int32_t k = first; k < count; ++k) {
      PathStation& st = s[k];
      const float old = st.lineOffset, applied = st.push;
      const float v = old + applied;
      st.push = 0;
      float w = 0;
      if (st.blockedFrom != 0 || st.blockedTo != 0) {
        // The first station of a blocked run picks the nearer side and the rest follow, which
        // keeps the line from crossing between obstacles. For a span of -20 to 40 the middle is
        // 10, so an offset of 15 goes right, to 40.
        if (side == 0) side = v > 0.5f * (st.blockedFrom + st.blockedTo) ? 1 : -1;
        if (v > st.blockedFrom && v < st.blockedTo) w = (side > 0 ? st.blockedTo : st.blockedFrom) - v;
      } else {
        side = 0;
      }
      // The working limits win over a blocked span, so a line pushed aside by an obstacle in this
      // sweep can be brought back by the next one.
      const float c = v > st.workRight ? st.workRight - v : v < st.workLeft ? st.workLeft - v : w;
      SetLineOffset(st, v + c);
      // The correction counts twice, which turns the motion round at a limit. From 95, a push of
      // 10 against a limit of 98 gives a correction of -7 and a bias of -4, away from the limit.
      st.bias = applied + 2 * c;
      largest = std::max(largest, std::fabs(st.lineOffset - old));
    }
    ++done;
    if ((done >= kLeastSweeps && largest < tolerance) || done >= kMostSweeps) break;
  }
  ClampLine(level);
  return done;
}

void DynRaceLine::ClampLine(int level) {
  PathStation* s = levels[level].get();
  const int32_t count = levelCount[level];
  if (count < 2) return;
  s[0].lineOffset = Dot(V(s[0].lateral), V(s[0].linePoint) - V(s[0].roadPoint));
  for (int32_t k = 1; k < count; ++k) {
    // Takes the strip before the station for a positive offset and the one after it otherwise,
    // held to strips that exist. After refinement the spline points need not lie on the laterals,
    // so the offset is found anew where line and lateral cross. The points stay untouched until
    // all crossings are known.
    const int32_t f = std::min(std::max(s[k].lineOffset > 0 ? k - 1 : k, int32_t(0)), count - 2);
    const Vec3 a = V(s[f].linePoint);
    s[k].lineOffset = MeetLateralLine(s[k].roadPoint, s[k].lateral, a, V(s[f + 1].linePoint) - a);
  }
  for (int32_t k = 0; k < count; ++k) {
    PathStation& st = s[k];
    const float offset = std::min(std::max(st.lineOffset, st.workLeft), st.workRight);
    st.clamped = offset != st.lineOffset;
    SetLineOffset(st, offset);
  }
}

void DynRaceLine::MeasureLine(int level) {
  PathStation* s = levels[level].get();
  const int32_t first = levelFirst[level], count = levelCount[level];
  // Stations up to the first one used get 0, so distances count from the station at the car.
  for (int32_t k = 0; k < count; ++k)
    s[k].lineDistance =
        k <= first ? 0.0f : s[k - 1].lineDistance + Length(V(s[k].linePoint) - V(s[k - 1].linePoint));
}

void DynRaceLine::RefineLevel(int source, int finer) {
  const PathStation* from = levels[source].get();
  PathStation* to = levels[finer].get();
  const int32_t count = levelCount[source], first = levelFirst[source];
  levelCount[finer] = levelFirst[finer] = 0;
  levelLink[finer] = -1;
  if (count < 2 || count - first < 2) return;

  MeasureLine(source);
  const int32_t most = std::min(std::max(count, kFinerLeast), kFinerMost);
  const float spacing = from[count - 1].lineDistance / float(count - 1);
  // Written as a negated test so that a NaN spacing is turned away as well.
  if (!(spacing > 1e-6f && spacing < 1e30f)) return;  // a line of no length: nothing to refine
  // Spreads the way to the finest spacing evenly over the levels left. From 256 on level 3 the
  // scale is the cube root of 32 / 256, or 0.5, which gives steps of 128, 64 and 32.
  scale = std::pow(kFinestSpacing / spacing, 1.0f / float(source));
  const float step0 = scale * spacing;
  const float end = from[count - 1].lineDistance;

  to[0] = from[first];
  // The copied station may be pinned. ApplyCorridor starts at the car's station and may pass it
  // by, so its limits are opened here for ClampLine.
  to[0].workLeft = to[0].leftLimit;
  to[0].workRight = to[0].rightLimit;
  to[0].stripLength = step0;
  int32_t n = 1;
  int32_t link = -1;
  // Stations every `step` along the source's line; the steps are re-spaced
  // so that a whole number of them ends (just short of) each source station
  // at a junction, and the one placed there is marked as at a junction.
  float d = 0, step = step0, mark = 0;
  int32_t target = first;  // the source station the present spacing ends at
  int32_t i = first;       // the source strip the stations are placed on
  for (;;) {
    d += step;
    // The mark starts at 0, so the first pass comes here at once and sets the first spacing. Later
    // the step just taken is undone and a new spacing starts from the last station placed.
    if (d >= mark) {
      d -= step;
      int32_t j = target;
      float rest = 0;
      do {
        if (j >= count - 1) break;
        ++j;
        while (j < count - 1 && !from[j].atJunction) ++j;
        rest = from[j].lineDistance - d;
      } while (!(rest > 0));
      if (!(rest > 0)) break;  // no source station left ahead: the end is reached
      if (n >= 2) to[n - 1].atJunction = 1;
      target = j;
      const float steps = std::max(1.0f, std::round(rest / step0));
      // With 500 units left and a step of 128, four steps of just under 125 fit. The slight
      // shortening keeps rounding from carrying the last one past the source's end, where it would
      // be dropped. The mark lies half a step further on, so that station is still placed.
      step = rest / steps * 0.9999f;
      mark = from[j].lineDistance + 0.5f * step;
      d += step;
    }
    if (d > end) break;  // the source's end is reached
    while (i < count - 2 && from[i + 1].lineDistance < d) ++i;
    const PathStation& a = from[i];
    const PathStation& b = from[i + 1];
    const float gap = b.lineDistance - a.lineDistance;
    const float c = gap > kTiny ? (d - a.lineDistance) / gap : 0.0f;
    PathStation& st = to[n];
    st = PathStation{};
    const float roadDistance = a.roadDistance + (b.roadDistance - a.roadDistance) * c;
    const int32_t piece = PieceAtDistance(roadDistance);
    const PathPiece& p = pieces[piece];
    const float t = p.length > kTiny
                        ? p.tStart + (roadDistance - p.startDistance) / p.length * (p.tEnd - p.tStart)
                        : p.tStart;
    MakeStation(piece, t, roadDistance, st);
    const int32_t last = count - 1;
    // Has to follow MakeStation, which puts the line on the road point. At the ends of the level
    // the missing neighbour is replaced by the end station itself.
    Put(st.linePoint, CatmullRomPoint(V(from[std::max(i - 1, int32_t(0))].linePoint), V(a.linePoint),
                                      V(b.linePoint), V(from[std::min(i + 2, last)].linePoint), c));
    st.lineOffset = a.lineOffset + (b.lineOffset - a.lineOffset) * c;
    st.bias = a.bias + (b.bias - a.bias) * c;
    st.triggerStop = a.triggerStop;
    SetRoadLimits(st);
    ++n;
    if (n >= most) {
      // The level is full before the source ends: the link names the first source station not
      // behind the last one placed. It stays -1 when the whole source was covered.
      link = i + 1;
      break;
    }
  }

  const Vec3 car = V(request.position);
  int32_t atCar = 0;
  for (int32_t k = 0; k < n; ++k) {
    to[k].stripLength = k + 1 < n ? to[k + 1].roadDistance - to[k].roadDistance : 0.0f;
    to[k].bias *= 0.125f;
  }
  // Finds the last station the car has passed, stopping at the first still ahead; it is 0 when the
  // car is behind them all.
  for (int32_t k = 0; k < n && Dot(car - V(to[k].roadPoint), V(to[k].forward)) >= 0; ++k) atCar = k;
  levelCount[finer] = n;
  levelFirst[finer] = atCar;
  levelLink[finer] = link;

  RelocateObstacles(finer);
  ApplyCorridor(finer, true);
  // Needs the corridor just set, and comes before the pins because they freeze whatever offset a
  // station has.
  ClampLine(finer);
  PinLineAtCar(finer);
  // Holding the last two stations keeps both the place and the direction in which this level ends
  // while it is relaxed.
  for (int32_t k = std::max(n - 2, int32_t(0)); k < n; ++k) Pin(to[k]);
}
