// The obstacles along a planned path: recorded while level 3 is laid, moved
// on each finer level to where the car will meet them, and turned into
// narrower corridors, blocked spans to pass on one side, or stations to stop
// at (trigger volumes).

#include <algorithm>
#include <cmath>

#include "ai/dyn_race_line.h"

namespace {

constexpr float kHeightReach = 30.0f;  // obstacles further above or below the road are ignored
constexpr float kIgnored = -1000.0f;   // the distance of an obstacle left out of the plan
constexpr float kSmallestGap = 0.1f;
constexpr float kPredictionLead = 50.0f;
constexpr float kPredictionHorizon = 2.0f;  // seconds

void Ignore(PathObstacle& o) {
  o.distance = kIgnored;
  o.station = -1;
}

// Records where an obstacle lies on the strip from `a` to `b`.
void PlaceOnStrip(PathObstacle& o, const PathStation& a, const PathStation& b, int32_t station) {
  o.distance = a.roadDistance + a.stripLength * o.stripT;
  o.station = station;
  float frameA[9], frameB[9];
  StationFrame(a, frameA);
  StationFrame(b, frameB);
  BlendMatrix3(frameB, frameA, o.frame, o.stripT);
  ObstacleBoxInPathFrame(o);
}

struct Gap {
  float from, to;
};

// The free stretches of a station's corridor beside its blocked span and a
// new obstacle's span, in whole units: the corridor opens at its left edge
// and closes at its right one, the spans close at their start and open at
// their end; a stretch where everything is open counts when wider than
// kSmallestGap. Returns the number of stretches (at most 3).
int FreeGaps(const PathStation& s, float spanStart, float spanEnd, Gap* gaps) {
  struct Event {
    float at;
    int delta;     // -1 opens, +1 closes
    int corridor;  // the corridor's own events go first on equal values
  };
  Event events[6] = {{std::trunc(s.leftLimit), -1, 0}, {std::trunc(s.blockedFrom), 1, 1},
                     {std::trunc(s.blockedTo), -1, 1}, {std::trunc(s.rightLimit), 1, 0},
                     {std::trunc(spanStart), 1, 1},    {std::trunc(spanEnd), -1, 1}};
  // Insertion sort: stable, and no buffer to allocate.
  for (int i = 1; i < 6; ++i)
    for (int j = i; j > 0; --j) {
      const Event& x = events[j];
      const Event& y = events[j - 1];
      if (!(x.at < y.at || (x.at == y.at && x.corridor < y.corridor))) break;
      std::swap(events[j], events[j - 1]);
    }
  int closed = 1, count = 0;  // outside the corridor everything is closed
  float start = 0;
  for (const Event& e : events) {
    const int before = closed;
    closed += e.delta;
    if (before > 0 && closed == 0) start = e.at;
    if (before == 0 && closed > 0 && e.at - start > kSmallestGap && count < 3)
      gaps[count++] = Gap{start, e.at};
  }
  return count;
}

// A station that already passes a blocked span meets another obstacle: its
// corridor and blocked span become what is left free.
void NarrowAroundBlockedSpan(PathStation& s, float spanStart, float spanEnd) {
  Gap gaps[3];
  int count = FreeGaps(s, spanStart, spanEnd, gaps);
  if (count == 3) {
    const float w0 = gaps[0].to - gaps[0].from, w1 = gaps[1].to - gaps[1].from,
                w2 = gaps[2].to - gaps[2].from;
    int drop = 2;
    if (w1 > w0 && w2 > w0)
      drop = 0;
    else if (w0 > w1 && w2 > w1)
      drop = 1;
    for (int k = drop; k < 2; ++k) gaps[k] = gaps[k + 1];
    count = 2;
  }
  s.blockedFrom = s.blockedTo = 0;
  if (count == 0) {
    s.leftLimit = s.rightLimit = 0;
  } else if (count == 1) {
    s.leftLimit = gaps[0].from;
    s.rightLimit = gaps[0].to;
  } else {
    s.leftLimit = gaps[0].from;
    s.rightLimit = gaps[1].to;
    s.blockedFrom = gaps[0].to;
    s.blockedTo = gaps[1].from;
  }
}

}  // namespace

void DynRaceLine::CollectStripObstacles(int32_t station) {
  const PathStation* level = levels[3].get();
  const PathStation& a = level[station - 1];
  const PathStation& b = level[station];
  const int32_t start = obstacleCount;
  if (request.target && obstacleCount < kObstacles) {
    const Vec3 at = request.target->GetPosition();
    const float position[3] = {at.x, at.y, at.z};
    const StripProjection p = ProjectOntoStrip(position, a, b);
    if (p.onStrip && std::fabs(p.lateral) < kObstacleLateralReach) {
      PathObstacle& o = obstacles[obstacleCount++];
      o = PathObstacle{};
      o.obstacle = request.target;
      o.stripT = p.fraction;
      o.lineOffsetAt = p.lateral;
      o.height = p.height;
      o.kind = request.target->GetObstacleType();
      o.isTarget = 1;
    }
  }
  obstacleCount += FindObstaclesInStrip(a, b, kObstacles - obstacleCount, ownBody, obstacles + obstacleCount);
  for (int32_t i = start; i < obstacleCount; ++i) {
    PathObstacle& o = obstacles[i];
    const bool ignored = !o.isTarget && (std::fabs(o.height) > kHeightReach || o.obstacle == ownTrailer ||
                                         (o.kind == kObstacleTrigger && request.ignoreTriggers));
    PlaceOnStrip(o, a, b, station);
    if (ignored) Ignore(o);
    obstacleOrder[i] = SortFloatPair{o.distance, i};
  }
}

void DynRaceLine::RelocateObstacles(int level) {
  if (obstacleCount <= 0) return;
  const PathStation* s = levels[level].get();
  const int32_t count = levelCount[level],
                first = std::min(levelFirst[level], std::max(count - 1, int32_t(0)));
  float ownSpeed = 0;
  if (ownBody && count > 0)
    ownSpeed =
        Dot(ownBody->GetVelocity(), Vec3{s[first].forward[0], s[first].forward[1], s[first].forward[2]});
  ownSpeed = std::max(ownSpeed, 1.0f);

  int32_t cursor = 0;  // only moves forward: the obstacles come in the order of their distance
  for (int32_t n = 0; n < obstacleCount; ++n) {
    PathObstacle& o = obstacles[obstacleOrder[n].value];
    if (!(o.distance > 0)) {
      o.station = -1;  // left out; its station of the coarser level means nothing here
      continue;
    }
    if (o.kind == kObstacleTrigger && IsPointInObstacleBox(*o.obstacle, request.position)) {
      Ignore(o);  // the car is inside the trigger volume already
      continue;
    }
    while (cursor < count - 1 && o.distance > s[cursor].roadDistance + s[cursor].stripLength) ++cursor;
    if (cursor >= count - 1) {
      o.station = -1;  // beyond this level: tried again on the next one
      continue;
    }
    // Where the obstacle will be when the car gets there.
    const float ahead = s[cursor].roadDistance - s[first].roadDistance + o.boxMin[2] - kPredictionLead;
    const float h = std::min(std::max(ahead / ownSpeed * 0.1f, 0.0f), kPredictionHorizon);
    const Vec3 predicted = o.obstacle->GetPosition() + o.obstacle->GetVelocity() * (10 * h);
    const float position[3] = {predicted.x, predicted.y, predicted.z};
    int32_t j = cursor;
    int stepped = 0;  // -1 back, +1 forward
    for (;;) {
      const StripProjection p = ProjectOntoStrip(position, s[j], s[j + 1]);
      if (p.onStrip) {
        o.stripT = p.fraction;
        o.lineOffsetAt = p.lateral;
        o.height = p.height;
        PlaceOnStrip(o, s[j], s[j + 1], j);
        break;
      }
      if (p.fraction < 0 && stepped <= 0 && j > 0) {
        --j;
        stepped = -1;
      } else if (p.fraction > 1 && stepped >= 0 && j + 1 < count - 1) {
        ++j;
        stepped = 1;
      } else if (p.fraction > 1 && stepped >= 0) {
        o.station = -1;  // it will be beyond this level: tried again on the next one
        break;
      } else {
        Ignore(o);  // lost for the rest of the plan
        break;
      }
    }
  }
  for (int32_t n = 0; n < obstacleCount; ++n)
    obstacleOrder[n].key = obstacles[obstacleOrder[n].value].distance;
  InsertionSortFloatPairs(obstacleCount, obstacleOrder);
}

void DynRaceLine::ApplyObstaclesToCorridor(int level) {
  PathStation* s = levels[level].get();
  const int32_t count = levelCount[level];
  for (int32_t n = 0; n < obstacleCount; ++n) {
    const PathObstacle& o = obstacles[n];
    if (o.station < 0 || o.station >= count) continue;
    const float spanStart = o.lineOffsetAt + o.boxMin[0] - margin;
    const float spanEnd = o.lineOffsetAt + o.boxMax[0] + margin;
    const float nearEnd = o.distance + o.boxMin[2], farEnd = o.distance + o.boxMax[2];
    int32_t k = o.station;
    while (k > 0 && s[k].roadDistance > nearEnd) --k;
    // Up to one station past the far end.
    for (; k < count && s[k].roadDistance - s[k].stripLength < farEnd; ++k) {
      PathStation& st = s[k];
      if (o.kind == kObstacleTrigger) {
        st.triggerStop = 1;
        continue;
      }
      if (o.isTarget) {
        // The line is drawn into the target.
        st.rightLimit = std::min(st.rightLimit, spanEnd);
        st.leftLimit = std::max(st.leftLimit, spanStart);
      } else if (spanEnd <= st.leftLimit || spanStart >= st.rightLimit) {
        continue;  // beside the corridor
      } else if (st.blockedFrom == 0 && st.blockedTo == 0) {
        if (spanStart > st.leftLimit && spanEnd < st.rightLimit) {
          st.blockedFrom = spanStart;
          st.blockedTo = spanEnd;
        } else {
          if (spanStart <= st.leftLimit) st.leftLimit = spanEnd;
          if (spanEnd >= st.rightLimit) st.rightLimit = spanStart;
        }
      } else {
        NarrowAroundBlockedSpan(st, spanStart, spanEnd);
      }
      if (st.leftLimit > st.rightLimit) st.leftLimit = st.rightLimit = 0.5f * (st.leftLimit + st.rightLimit);
      st.workLeft = st.leftLimit;
      st.workRight = st.rightLimit;
    }
  }
}
