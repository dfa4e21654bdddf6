/*
 * Places points and obstacles relative to a stretch of road between two path stations.
 * FindObstaclesInStrip runs each listed obstacle's position through ProjectOntoStrip and returns
 * the hits ordered along the strip. Boxes are handled separately: ObstacleBoxInPathFrame reads the
 * nine floats of a record's frame in the layout StationFrame writes, so that frame must be filled
 * first.
 */
#include "ai/path_strip.h"

#include "frame/sort.h"
#include "state/obstacle_grid.h"

namespace {

Vec3 V(const float* p) {
  return Vec3{p[0], p[1], p[2]};
}

}  // namespace

StripProjection ProjectOntoStrip(const float* point, const PathStation& a, const PathStation& b) {
  const Vec3 p = V(point), ra = V(a.roadPoint), rb = V(b.roadPoint);
  const Vec3 la = V(a.lateral), lb = V(b.lateral);
  const float m = Dot(la, p - ra), r = Dot(lb, p - rb);
  const Vec3 q0 = ra + la * m, q1 = rb + lb * r;
  const Vec3 span = q1 - q0;
  const float spanSq = Dot(span, span);
  StripProjection out{0, m, 0, false};
  // Written as a negated test so that a NaN span also leaves here, with onStrip false.
  if (!(spanSq > 0)) return out;  // both feet on one spot: no strip to be on
  const float c = Dot(p - q0, span) / spanSq;
  out.fraction = c;
  // Blends the two stations' offsets by the fraction: m = 4, r = 8 and c = 0.25 give 5.
  out.lateral = (1 - c) * m + c * r;
  out.height = point[1] - ((1 - c) * ra.y + c * rb.y);
  // The two forward tests reject points so far to the inside of a bend that the lateral lines have
  // crossed and the strip runs backwards.
  out.onStrip = c >= 0 && c <= 1 && Dot(V(a.forward), q1 - ra) > 0 && Dot(V(b.forward), rb - q0) > 0;
  return out;
}

int32_t FindObstaclesInStrip(const PathStation& a, const PathStation& b, int32_t limit,
                             const IObstacleBase* excluded, PathObstacle* out) {
  const int32_t most = limit < kPathObstacleSlots ? limit : kPathObstacleSlots;
  if (most <= 0) return 0;
  PathObstacle found[kPathObstacleSlots];
  SortFloatPair order[kPathObstacleSlots];
  int32_t count = 0;
  // The cap applies in list order, before sorting, so the obstacles kept need not be the nearest.
  for (int32_t i = 0; i < ObstacleGrid.CurrentCount && count < most; ++i) {
    IObstacleBase* o = ObstacleGrid.Current[i].Obstacle;
    if (o == excluded) continue;
    const Vec3 at = o->GetPosition();
    const float pos[3] = {at.x, at.y, at.z};
    const StripProjection s = ProjectOntoStrip(pos, a, b);
    if (!s.onStrip || !(s.lateral < kObstacleLateralReach && s.lateral > -kObstacleLateralReach)) continue;
    PathObstacle& f = found[count];
    // Clears the fields not set below; frame stays zero until a caller fills it.
    f = PathObstacle{};
    f.obstacle = o;
    f.stripT = s.fraction;
    f.lineOffsetAt = s.lateral;
    f.height = s.height;
    f.kind = o->GetObstacleType();
    // Sorts small key and index pairs, so each full record is copied only once, into its final
    // place.
    order[count] = SortFloatPair{s.fraction, count};
    ++count;
  }
  InsertionSortFloatPairs(count, order);
  for (int32_t k = 0; k < count; ++k) out[k] = found[order[k].value];
  return count;
}

void StationFrame(const PathStation& s, float* frame) {
  for (int i = 0; i < 3; ++i) {
    frame[i] = s.lateral[i];
    frame[3 + i] = s.up[i];
    frame[6 + i] = s.forward[i];
  }
}

namespace {

const Mat3& OrientationOf(const IObstacleBase& o) {
  // Stands in when an obstacle has no orientation, leaving its box aligned with the world axes.
  static const Mat3 identity = IdentityMat3();
  const Mat3* m = o.GetOrientation();
  return m ? *m : identity;
}

}  // namespace

void ObstacleBoxInPathFrame(PathObstacle& o) {
  float bounds[6];
  o.obstacle->GetLocalBounds(bounds);
  const Mat3& axes = OrientationOf(*o.obstacle);
  const Vec3 lateral = V(o.frame), up = V(o.frame + 3), along = V(o.frame + 6);
  for (int corner = 0; corner < 8; ++corner) {
    // Each bit of corner picks the low or high bound of one axis: corner 5 takes high x, low y,
    // high z.
    const Vec3 local{bounds[(corner & 1) ? 3 : 0], bounds[(corner & 2) ? 4 : 1],
                     bounds[(corner & 4) ? 5 : 2]};
    const Vec3 w = MulRow(local, axes);
    const float p[3] = {Dot(w, lateral), Dot(w, up), Dot(w, along)};
    for (int i = 0; i < 3; ++i) {
      // Corner 0 seeds both extremes, so old box values never matter.
      if (corner == 0 || p[i] < o.boxMin[i]) o.boxMin[i] = p[i];
      if (corner == 0 || p[i] > o.boxMax[i]) o.boxMax[i] = p[i];
    }
  }
}

bool IsPointInObstacleBox(const IObstacleBase& obstacle, const float* point) {
  float bounds[6];
  obstacle.GetLocalBounds(bounds);
  const Vec3 local = MulCol(OrientationOf(obstacle), V(point) - obstacle.GetPosition());
  const float p[3] = {local.x, local.y, local.z};
  // A point exactly on a face counts as outside, as does a NaN coordinate.
  for (int i = 0; i < 3; ++i)
    if (!(p[i] > bounds[i] && p[i] < bounds[3 + i])) return false;
  return true;
}
