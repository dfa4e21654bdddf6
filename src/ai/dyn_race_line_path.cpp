// The planner's merged path: the levels joined from the car outwards, the
// turn radii of the line, the speed plan along it and the look-ups of road
// positions on it.

#include <algorithm>
#include <cmath>

#include "ai/dyn_race_line.h"
#include "ai/road_net.h"

namespace {

constexpr float kTiny = 1e-8f;
constexpr float kGravity = 12.0f;  // m/s^2, as the driving model has it

Vec3 V(const float* p) {
  return Vec3{p[0], p[1], p[2]};
}

}  // namespace

// Each level continues where the finer one stops: levelLink gives the first station to take from
// the next coarser level, and -1 ends the path. A full merged array drops the far stations.
void DynRaceLine::MergeLevels() {
  mergedCount = 0;
  if (!merged) return;
  float lastSpacing = 100.0f;
  int32_t start = levelFirst[0];
  for (int level = 0; level < kLevels; ++level) {
    if (start < 0) break;
    const PathStation* s = levels[level].get();
    for (int32_t k = start; k < levelCount[level] && mergedCount < kMergedStations; ++k) {
      if (mergedCount >= 1) {
        const float d = Length(V(s[k].linePoint) - V(merged[mergedCount - 1].linePoint));
        // A skipped station leaves lastSpacing alone, so the next one is still measured from the
        // last station kept. The first pair is exempt because no real gap is known yet: against
        // the starting 100, stations 32 apart would fail the limit of 50.
        if (mergedCount >= 2 && d < 0.5f * lastSpacing) continue;  // too close behind a seam
        lastSpacing = d;
      }
      PathStation& m = merged[mergedCount++];
      CopyPathStation(m, s[k]);
      m.speedLimit = 1000.0f;
    }
    start = levelLink[level];
  }
}

void DynRaceLine::ComputeTurnRadii() {
  PathStation* s = merged.get();
  const int32_t count = mergedCount;
  for (int32_t k = 0; k < count; ++k) s[k].turnRadius = s[k].curvature = 0;
  // The circle through each station's line point and its neighbours'.
  for (int32_t k = 1; k < count - 1; ++k) {
    const Vec3 p0 = V(s[k - 1].linePoint), p1 = V(s[k].linePoint), p2 = V(s[k + 1].linePoint);
    const Vec3 up = V(s[k].up);
    const Vec3 m1 = Cross(up, p1 - p0), m2 = Cross(up, p2 - p1);
    const float d = m2.z * m1.x - m1.z * m2.x;
    if (std::fabs(d) < kTiny) continue;
    // Intersects the perpendicular bisectors of the two chords in the x-z plane. For points (0,0),
    // (0,100), (100,100) in x-z, along is 1 and the vector below is 141.4 long, giving a radius of
    // 7.07 m. Near-collinear points were skipped above and keep radius 0, which PlanSpeed takes as
    // no corner.
    const float along = ((p2.x - p0.x) * m2.z - (p2.z - p0.z) * m2.x) / d;
    if (along == 0) continue;
    float r = Length(p0 - p1 + m1 * along) * 0.05f;  // twice the radius in world units, as metres
    if (Dot(Cross(p1 - p0, p2 - p1), up) < 0) r = -r;
    if (std::fabs(r) < 0.0001f || !std::isfinite(r)) continue;
    s[k].turnRadius = r;
    s[k].curvature = 1.0f / r;
  }
  if (count >= 2) {
    s[0].turnRadius = s[1].turnRadius;
    s[0].curvature = s[1].curvature;
    s[count - 1].turnRadius = s[count - 2].turnRadius;
    s[count - 1].curvature = s[count - 2].curvature;
  }
  // Smoothed over three stations (the curvatures stay as measured).
  for (int32_t k = 1; k < count - 1; ++k) {
    // Reading curvature, not turnRadius, keeps the result independent of the loop order.
    // Curvatures 0, 0.02 and 0.01 average 0.01 and give 110 m; where opposite bends cancel out,
    // the station keeps its measured radius.
    const float mean = (s[k - 1].curvature + s[k].curvature + s[k + 1].curvature) / 3.0f;
    if (std::fabs(mean) > kTiny) s[k].turnRadius = 1.1f / mean;
  }
  if (count >= 2) {
    s[0].turnRadius = s[1].turnRadius;
    s[count - 1].turnRadius = s[count - 2].turnRadius;
  }
}

float DynRaceLine::PlanSpeed(SpeedQuery& q) const {
  if (mergedCount < 3 || !merged) {
    q.targetSpeed = 0;
    q.brake = 1;
    q.relaxed = 0;
    return 0;
  }
  const PathStation* s = merged.get();
  const float a0 = std::max(q.grip * kGravity, 0.0f);
  const float slopeFactor = q.halfSlope ? 0.5f : 1.0f;
  float v = q.speed, vy = q.verticalSpeed;
  float travelled = 0;  // metres
  bool late = false;
  q.targetSpeed = 1000;
  q.brake = 0;
  q.relaxed = 1;
  // v is the speed the braking car would still have at each station. Once it reaches 0 the walk
  // ends, so stations beyond the stopping distance put no demand on the driver.
  for (int32_t i = 0; i < mergedCount && v > 0; ++i) {
    const PathStation& st = s[i];
    const float ds = i > 0 ? (st.lineDistance - s[i - 1].lineDistance) * 0.1f : 0.0f;
    if (ds > 0) travelled += ds;
    float a = a0, g = a0;

    // The road's vertical push: more grip in a dip, none where the car
    // would lift off. A step of no length carries no vertical motion.
    if (i >= 1 && v > 1) {
      const float slope = st.forward[1] * slopeFactor;
      const float dt = std::sqrt(std::max(1 - slope * slope, 0.0f)) * ds / v;
      if (dt > 1e-6f) {
        vy -= kGravity * dt;
        // The upward acceleration needed to follow the slope. On a level road with vy at 0 this is
        // exactly kGravity, so w is 1 and grip is unchanged; zero or less means the car is off the
        // road.
        const float k = (slope * v - vy) / dt;
        if (k > 0) {
          vy += k * dt;
          const float w = std::min(std::max(k / kGravity, 0.2f), 2.0f);
          // Within the first 5 m a crest that merely lightens the car costs no grip. A dip raises
          // only the cornering grip g, as braking a stays capped at a0.
          if (late || w > 1) {
            g = w * a0;
            a = std::min(a0, g);
          }
        } else {
          a = g = std::min(a0, 0.1f);
        }
      }
    }
    if (travelled > 5) late = true;

    // The corner's speed and what cornering leaves for braking.
    const float r = std::fabs(st.turnRadius);
    float vmax = 1000, need = 0;
    if (r != 0) {
      vmax = std::sqrt(r * g);
      need = v * v / r;
      if (r < 40) q.relaxed = 0;
    }
    vmax = std::min(vmax, st.speedLimit);
    // With a limit of 0 the ratio below is at least 1 for speeds from 0.01 m/s up, so a trigger
    // station within the stopping distance asks for full brake.
    if (st.triggerStop) vmax = 0;
    if (travelled < 10 && vmax < q.targetSpeed) q.targetSpeed = vmax;
    float b = a - need;
    if (a > 0) {
      // Even in a corner that uses up all the grip, a quarter of the braking is assumed to remain,
      // so the predicted speed keeps falling.
      if (b < 0.66f * a) {
        q.relaxed = 0;
        if (b < 0.25f * a) b = 0.25f * a;
      }
    } else if (need > 0) {  // no grip at all: nothing left to brake with
      q.relaxed = 0;
      b = 0;
    }
    if (ds > 0) {
      const float vv = v * v - 2 * b * ds;
      v = vv > 0 ? std::sqrt(vv) : 0.0f;
    }
    if (q.speed > vmax) {
      // Speed to lose divided by what full braking loses by this station, so v must be updated
      // first. From 30 m/s with a limit of 20 and v at 10, the ratio is 0.5 and the brake demand
      // 0.25. At the first station v has not dropped yet, and the 0.01 floor prevents a division
      // by zero.
      float brakeNeed = (q.speed - vmax) / std::max(q.speed - v, 0.01f);
      if (brakeNeed > 1) {
        brakeNeed = 1;
        q.relaxed = 0;
      }
      if (brakeNeed > 0.5f) q.relaxed = 0;
      if (brakeNeed * brakeNeed > q.brake) {
        q.brake = brakeNeed * brakeNeed;
        q.targetSpeed = std::min(q.targetSpeed, vmax);
      }
    }
  }
  return travelled * 10;
}

bool DynRaceLine::ProjectOntoPath(PathProjection& q) const {
  if (mergedCount < 3 || !merged || !roadNet || pieceCount <= 0) return false;
  const PathStation* s = merged.get();
  int32_t i = 0;
  StripProjection at{};
  for (;; ++i) {
    if (i >= mergedCount - 1) return false;  // beyond the path
    at = ProjectOntoStrip(q.position, s[i], s[i + 1]);
    if (at.fraction < 0) return false;  // behind it
    if (at.fraction <= 1) break;
  }
  const float b = at.fraction;
  q.sideOffset = at.lateral;
  float frameA[9], frameB[9];
  StationFrame(s[i], frameA);
  StationFrame(s[i + 1], frameB);
  BlendMatrix3(frameB, frameA, q.frame, b);

  const float h = (1 - b) * s[i].roadDistance + b * s[i + 1].roadDistance;
  const PathPiece& p = pieces[PieceAtDistance(h)];
  // u runs in the path's direction. With a piece 200 long starting at 500 and using 0.2 to 1,
  // distance 600 gives 0.6, or 0.4 on a reversed segment.
  float u = p.length > kTiny ? (h - p.startDistance) / p.length * (p.tEnd - p.tStart) + p.tStart : p.tStart;
  const RoadNet& net = *roadNet;
  if (!p.isTransition) {
    q.t = p.reversed ? 1 - u : u;
    q.segment = net.edges[pathEdges[p.step]].segment;
    return true;
  }
  // Through a junction: the signed distance from it decides the side.
  if (p.reversed) u = 1 - u;
  const RoadTransition& t = net.transitions[p.step];
  const float lengthA = net.segments[t.segmentA].length, lengthB = net.segments[t.segmentB].length;
  const float tA = t.flagA ? t.tOnA : 1 - t.tOnA;
  const float tB = t.flagB ? 1 - t.tOnB : t.tOnB;
  // Negative before the junction on A, positive after it on B. A transition from 50 before to 100
  // after gives -20 at u = 0.2; on a segment A of length 1000 that is t = 0.98, or 0.02 with flagA
  // clear.
  const float c = (tA - 1) * lengthA * (1 - u) + tB * lengthB * u;
  if (c < 0) {
    q.segment = t.segmentA;
    q.t = lengthA > kTiny ? c / lengthA + 1 : 1.0f;
    if (!t.flagA) q.t = 1 - q.t;
  } else {
    q.segment = t.segmentB;
    q.t = lengthB > kTiny ? c / lengthB : 0.0f;
    if (t.flagB) q.t = 1 - q.t;
  }
  return true;
}

int32_t DynRaceLine::FindStationAtRoadPos(int32_t segment, float t) const {
  if (!merged || !pieces || !roadNet) return -1;
  int32_t piece = -1;
  for (int32_t p = 0; p < piecesVisited && piece < 0; ++p)
    if (!pieces[p].isTransition && roadNet->edges[pathEdges[pieces[p].step]].segment == segment) piece = p;
  if (piece < 0) return -1;
  // pieceT grows along the path, so t is turned to the path's direction before comparing. If the
  // path uses the segment more than once, the first piece counts.
  if (pieces[piece].reversed) t = 1 - t;
  int32_t last = -1;
  for (int32_t i = 0; i < mergedCount; ++i) {
    if (merged[i].piece == piece) {
      if (merged[i].pieceT > t) return i;
      last = i;
    } else if (last >= 0) {
      return last;
    }
  }
  return last;
}
