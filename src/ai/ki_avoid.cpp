// Race-line obstacle avoidance and overtaking: the extents of the cars along
// and across the race line, the list of the cars and traffic a racing AI car
// deals with, the free corridor beside what is level with it, the choice of
// what to pass or queue behind, braking for what it cannot avoid, and the
// escort state's station keeping.

#include <algorithm>
#include <cmath>

#include "ai/ki_car.h"
#include "ai/ki_driver.h"
#include "ai/ki_obstacles.h"
#include "cars/trailers.h"
#include "frame/sort.h"
#include "state/traffic_car.h"

namespace {

struct Extents {
  float latMin = 1e30f, latMax = -1e30f, longMin = 1e30f, longMax = -1e30f;
};

// Adds the eight corners of `box` (min x, y, z, max x, y, z) placed at `pos`
// with the local axes `axes` (world directions), measured against the race
// line position `ref`: across from its lateral offset, along from its line
// point.
void AddBoxCorners(Extents& e, const float* box, const Vec3& pos, const Vec3* axes, const TrackPos& ref) {
  const Vec3 right = KiAxis(ref.DriveAxes, 0), forward = KiAxis(ref.DriveAxes, 2);
  const Vec3 linePos = KiVec(ref.LinePos);
  for (int c = 0; c < 8; ++c) {
    const float x = box[(c & 1) ? 3 : 0], y = box[(c & 2) ? 4 : 1], z = box[(c & 4) ? 5 : 2];
    const Vec3 corner = pos + axes[0] * x + axes[1] * y + axes[2] * z;
    const Vec3 d = corner - linePos;
    const float lat = Dot(d, right) - ref.Lateral, along = Dot(d, forward);
    e.latMin = std::min(e.latMin, lat);
    e.latMax = std::max(e.latMax, lat);
    e.longMin = std::min(e.longMin, along);
    e.longMax = std::max(e.longMax, along);
  }
}

// A body's local axes: the rows of its rotation.
void BodyAxes(const RigidBody& b, Vec3* axes) {
  for (int k = 0; k < 3; ++k) axes[k] = Row(b.rotation, k);
}

void AddTrailerCorners(Extents& e, int32_t trailer, const TrackPos& ref) {
  if (trailer < 0 || trailer >= kTrailerSlots || TrailerArray[trailer].Free) return;
  const Haenger& t = TrailerArray[trailer];
  float box[6];
  t.GetLocalBounds(box);
  Vec3 axes[3];
  BodyAxes(t.Body, axes);
  AddBoxCorners(e, box, t.Body.position * 10.0f, axes, ref);
}

Extents CarExtents(const AutoStruct& car, const TrackPos& ref) {
  Extents e;
  const Vec3 axes[3] = {KiAxis(car.Rot, 0), KiAxis(car.Rot, 1), KiAxis(car.Rot, 2)};
  AddBoxCorners(e, car.Handling.LocalBox, KiVec(car.Pos), axes, ref);
  AddTrailerCorners(e, car.Identity.TrailerIndex, ref);
  return e;
}

// A distance along the line wrapped into half the line on a closed one.
float WrapAlong(float d) {
  return RaceLineClosed ? WrapLineDistance(d, RaceLineLength) : d;
}

// What this car measures every obstacle with.
struct Own {
  const AutoStruct* car;
  const TrackPos* tp;
  float v;                                             // speed along the line
  float extLatMin, extLatMax, extLongMin, extLongMax;  // m
  float boxLeft, boxRight;  // m, the half-widths of its own box to the left and right
  float kiLateral;          // m from the ideal line
};

// Fills the fields every obstacle has from its place on the line, its
// extents (world units), its velocity (m/s) and its mass.
void Measure(KiObstacle& o, const Own& own, const TrackPos& at, const Extents& ext, const Vec3& vel,
             float mass) {
  o.DLong = WrapAlong(at.Dist - own.tp->Dist) * 0.1f;
  o.VLong = Dot(vel, KiAxis(at.LineAxes, 2));
  o.VRel = o.VLong - own.v;
  o.SignedSpeed = o.VLong < 0 ? -Length(vel) : Length(vel);
  o.ReachFront = (own.extLongMax - ext.longMin * 0.1f + 0.1f);
  o.ReachRear = (own.extLongMin - ext.longMax * 0.1f - 0.1f);
  o.Gap = o.DLong >= 0 ? o.DLong - o.ReachFront : o.ReachRear - o.DLong;
  o.LatIdeal = at.KiLateral * 0.1f;
  o.LatDiff = o.LatIdeal - own.kiLateral;
  o.Lat = at.Lateral * 0.1f;
  o.Ideal = at.KiOffset * 0.1f;
  o.LatVel = Dot(vel, KiAxis(at.LineAxes, 0));
  // Its own box's half-width on the obstacle's side (a trailer it tows, far
  // behind, takes no room abreast of it) plus the obstacle's reach toward
  // this car.
  o.Clearance = o.LatDiff >= 0 ? own.boxRight - ext.latMin * 0.1f : ext.latMax * 0.1f + own.boxLeft;
  o.Clearance += 0.6f;
  o.LatOverlap = o.Clearance - 0.3f > std::fabs(o.LatDiff);
  o.LongOverlap = o.ReachRear <= o.DLong && o.DLong <= o.ReachFront;
  o.IsLight = mass < 2000;
  o.LeftRel = (at.LeftLimit - at.KiOffset) * 0.1f;
  o.RightRel = (at.RightLimit - at.KiOffset) * 0.1f;
  o.Point = at.Point;
  o.PassSide = 0;
  o.IsPlayer = 0;
}

void CollectRaceCars(const Own& own, KiObstacleList* list, float look) {
  const AutoStruct& self = *own.car;
  const CarAi& ai = self.Ai;
  for (int32_t j = 0; j < CarCount; ++j) {
    const AutoStruct& other = CarArray[j];
    if (&other == &self || !other.Present) continue;
    KiObstacle o{};
    Extents ext;
    ext.latMin = other.Ai.KiExtentLatMin, ext.latMax = other.Ai.KiExtentLatMax;
    ext.longMin = other.Ai.KiExtentLongMin, ext.longMax = other.Ai.KiExtentLongMax;
    Measure(o, own, other.Track, ext, KiVec(other.Vel), other.Body.mass);
    o.Index = j;
    o.IsPlayer = (other.Flags & CF_Computer) == 0;
    if (ai.KiState == kKiEscorting && j == ai.KiTargetCar) {
      list->TargetSeen = true;
      list->TargetDLong = o.DLong;
      list->TargetVRel = o.VRel;
      list->TargetVLong = o.VLong;
    }
    const float D = o.DLong * 10.0f;
    float bound = o.ReachRear * 10.0f;
    const float catchUp = std::max(0.0f, o.VLong - own.v);
    if (ai.KiState == kKiEvading && o.VLong + 1 > own.v) bound -= 150 + 20 * catchUp;
    if (ai.KiState == kKiDefending && o.VLong + 5 > own.v) bound -= 150 + 20 * catchUp;
    if (!(D < look && D > bound)) continue;
    if (list->Count >= kKiObstacleSlots) return;
    list->Items[list->Count++] = o;
  }
}

// The traffic ahead, found by walking the race line from the car's point:
// a traffic car is looked at once the walk has passed it. The cars still
// waiting are kept in a list linked through their scratch words.
void CollectTraffic(const Own& own, KiObstacleList* list, float look) {
  if (!TrafficCarArray || TrafficCarCount <= 0 || list->Count >= kKiObstacleSlots) return;
  const int32_t n = RaceLineCount;
  const int32_t start = std::clamp(own.tp->Point, int32_t(0), n - 1);
  const Vec3 startPos = KiVec(RaceLine[start].Pos), startForward = KiAxis(RaceLine[start].Axes, 2);
  int32_t head = -1;
  for (int32_t i = TrafficCarCount - 1; i >= 0; --i) {
    TrafficCar& t = TrafficCarArray[i];
    if (!t.InUse) continue;
    const Vec3 d = t.GetPosition() - startPos;
    const float distance = Length(d);
    if (Dot(d, startForward) < -100 || distance > 2000) continue;
    t.AiScratchDistance = distance;
    t.AiScratchNext = head;
    head = i;
  }

  float walked = 0;
  int32_t p = start;
  for (int32_t steps = 0; head >= 0 && steps < n && walked <= 1.5f * look; ++steps) {
    const int32_t from = p;
    if (RaceLineClosed) {
      p = (p + 1) % n;
    } else if (p + 1 > n) {
      break;
    } else {
      ++p;
    }
    const Vec3 pointPos = KiVec(RaceLine[p].Pos), pointForward = KiAxis(RaceLine[p].Axes, 2);
    const float spacing = std::max(0.0f, WrapAlong(RaceLine[p].Dist - RaceLine[from].Dist));
    walked += spacing;
    int32_t* link = &head;
    while (*link >= 0) {
      TrafficCar& t = TrafficCarArray[*link];
      const Vec3 pos = t.GetPosition();
      if (t.AiScratchDistance > 300 || Dot(pos - pointPos, pointForward) >= 0) {
        // Still ahead of this point: keep it, a step nearer.
        t.AiScratchDistance -= spacing;
        if (t.AiScratchDistance < 300) t.AiScratchDistance = Length(pos - pointPos);
        link = &t.AiScratchNext;
        continue;
      }
      const int32_t index = *link;
      *link = t.AiScratchNext;  // out of the walk's list
      t.AiScratchNext = -1;

      TrackPos at;
      at.Point = own.tp->Point;
      UpdateTrackPos(at, pos.x, pos.y, pos.z);
      if (at.Lateral < at.LeftLimit - 40 || at.Lateral > at.RightLimit + 40) continue;
      const float height = Dot(pos - KiVec(at.LinePos), KiAxis(at.LineAxes, 1));
      if (height < -30 || height > 50) continue;
      Extents ext;
      Vec3 axes[3];
      BodyAxes(t, axes);
      float box[6];
      t.GetLocalBounds(box);
      AddBoxCorners(ext, box, pos, axes, at);
      AddTrailerCorners(ext, t.TrailerIndex, at);
      KiObstacle o{};
      Measure(o, own, at, ext, t.GetVelocity(), t.mass);
      o.Index = kCarSlots + index;
      if (o.ReachRear >= o.DLong) continue;  // wholly behind
      if (t.PassRule != 1) {
        const bool along = Dot(axes[2], KiAxis(at.LineAxes, 2)) > 0;
        o.PassSide = (t.PassRule == 0) == along ? -1 : 1;
      }
      if (list->Count >= kKiObstacleSlots) return;
      list->Items[list->Count++] = o;
    }
  }
}

}  // namespace

void UpdateRaceLineExtents(AutoStruct* car) {
  const Extents e = CarExtents(*car, car->Track);
  CarAi& ai = car->Ai;
  ai.KiExtentLatMin = e.latMin;
  ai.KiExtentLatMax = e.latMax;
  ai.KiExtentLongMin = e.longMin;
  ai.KiExtentLongMax = e.longMax;
}

void CollectKiObstacles(AutoStruct* car, KiObstacleList* list) {
  list->Count = 0;
  list->TargetSeen = false;
  const TrackPos& tp = car->Track;
  const CarAi& ai = car->Ai;
  const float speed = KiSpeed(*car);
  Own own{car,
          &tp,
          Dot(KiVec(car->Vel), KiAxis(tp.LineAxes, 2)),
          ai.KiExtentLatMin * 0.1f,
          ai.KiExtentLatMax * 0.1f,
          ai.KiExtentLongMin * 0.1f,
          ai.KiExtentLongMax * 0.1f,
          -car->Handling.LocalBox[0] * 0.1f,
          car->Handling.LocalBox[3] * 0.1f,
          tp.KiLateral * 0.1f};

  // 1. to 3.
  const float look = std::max(1000.0f, speed * speed / (2 * kKiGravity * KiHandlingGrip(*car)) * 10 + 100);
  CollectRaceCars(own, list, look);
  CollectTraffic(own, list, look);

  // 4. Times to contact, the order.
  SortPair keys[kKiObstacleSlots];
  for (int32_t i = 0; i < list->Count; ++i) {
    KiObstacle& o = list->Items[i];
    float c = o.DLong > 0 ? -o.VRel : o.VRel;
    if (std::fabs(c) < 0.001f) c = c < 0 ? -0.001f : 0.001f;
    o.Ttc = KiClamp(o.Gap / c, -10.0f, 100.0f);
    int32_t key = int32_t(o.Ttc * 1000);
    if (o.Ttc < 0) key += 20000;
    keys[i] = SortPair{key, i};
  }
  HeapSortPairs(keys, list->Count);
  for (int32_t r = 0; r < list->Count; ++r) {
    list->Order[r] = keys[r].value;
    list->Items[keys[r].value].Rank = r;
  }

  // 5. Where they drift to across the line.
  for (int32_t i = 0; i < list->Count; ++i) {
    KiObstacle& o = list->Items[i];
    if (!(o.Ttc > 0)) continue;
    const float drift = std::fabs(o.LatVel) - 4;
    if (drift <= 0) continue;
    const float shift = (o.LatVel < 0 ? -drift : drift) * std::min(o.Ttc, 2.0f);
    o.LatDiff += shift;
    o.LatIdeal += shift;
    o.Lat += shift;
    o.LatOverlap = o.Clearance - 0.3f > std::fabs(o.LatDiff);
  }
}

namespace {

struct Interval {
  float lo, hi;
};

// The distance of x from the interval, 0 inside.
float DistanceTo(const Interval& i, float x) {
  return x < i.lo ? i.lo - x : (x > i.hi ? x - i.hi : 0.0f);
}

// The response time from the nearer edge of the corridor.
float EdgeTime(float own, float lo, float hi) {
  const float x = KiClamp(own, lo, hi);
  return KiClamp(std::min(x - lo, hi - x), 1.0f, 4.0f);
}

// The stretches of the corridor no band covers, wider than 0.001 m.
int32_t FreeIntervals(Interval corridor, const Interval* bands, int32_t bandCount, Interval* out) {
  SortFloatPair edges[2 + 2 * 2 * kKiObstacleSlots];
  int count = 0;
  edges[count++] = SortFloatPair{corridor.lo, -1};
  edges[count++] = SortFloatPair{corridor.hi, 1};
  for (int32_t b = 0; b < bandCount; ++b) {
    edges[count++] = SortFloatPair{bands[b].lo, 1};
    edges[count++] = SortFloatPair{bands[b].hi, -1};
  }
  ShellSortFloatPairs(edges, count);
  int32_t depth = 1, found = 0;
  for (int e = 0; e + 1 < count; ++e) {
    depth += edges[e].value;
    const float from = edges[e].key, to = edges[e + 1].key;
    if (depth == 0 && to - from > 0.001f) out[found++] = Interval{from, to};
  }
  return found;
}

bool IsTraffic(const KiObstacle& o) {
  return o.Index >= kCarSlots;
}

}  // namespace

void KiAvoidObstacles(AutoStruct* car) {
  CarAi& ai = car->Ai;
  const TrackPos& tp = car->Track;
  const float speed = KiSpeed(*car);
  const float v = Dot(KiVec(car->Vel), KiAxis(tp.LineAxes, 2));
  const float reaction = std::min(7.0f, speed / 6 + 0.5f);
  const float decel = std::max(0.01f, KiGripFactor(*car) * ai.KiPerf * kKiGravity);
  const float own = tp.KiLateral * 0.1f;  // this car's offset from the ideal line
  // What the speed limit asked for this step (relative to the ideal line).
  const bool limitSet = ai.KiLateralSet != 0;
  const float limitAbs = ai.KiLateralTarget * 0.1f;
  const float limitRel = limitSet ? (ai.KiLateralTarget - tp.KiOffset) * 0.1f : 0.0f;

  KiObstacleList list;
  CollectKiObstacles(car, &list);
  const float ideal = tp.KiOffset * 0.1f;

  // 7. The corridor beside what is level with the car.
  float left = tp.LeftLimit * 0.1f, right = tp.RightLimit * 0.1f;
  if (tp.SideMargin > 0) {
    if (tp.Lateral >= 0) {
      left = tp.SideMargin * 0.1f;
    } else {
      right = -tp.SideMargin * 0.1f;
    }
  }
  if (left > right) left = right = (left + right) * 0.5f;
  const float i = std::max(left + 0.0001f, std::min(ideal, right - 0.0001f));
  const Interval road{left - i, right - i};
  float fl = road.lo, fr = road.hi, al = left, ar = right;
  for (int32_t k = 0; k < list.Count; ++k) {
    const KiObstacle& o = list.Items[k];
    if (!o.LongOverlap) continue;
    if (o.LatDiff >= 0) {
      ar = std::min(ar, o.Lat - o.Clearance);
      fr = std::min(fr, o.LatIdeal - o.Clearance);
    } else {
      al = std::max(al, o.Lat + o.Clearance);
      fl = std::max(fl, o.LatIdeal + o.Clearance);
    }
  }
  fl = KiClamp(fl, road.lo, road.hi), fr = KiClamp(fr, road.lo, road.hi);
  al = KiClamp(al, left, right), ar = KiClamp(ar, left, right);
  if (fl > fr) fl = fr = (fl + fr) * 0.5f;
  if (al > ar) al = ar = (al + ar) * 0.5f;
  Interval last{fl, fr};

  if (list.Count == 0) {
    ai.KiFollow = -1;
  } else {
    if (fl < fr) {
      if (limitRel >= fl && limitRel <= fr) {
        if (!limitSet) {
          ai.KiLateralSet = 0;
          ai.KiLateralTime = 4;
        }
      } else {
        ai.KiLateralTarget = KiClamp(limitRel, fl, fr) * 10 + tp.KiOffset;
        ai.KiLateralSet = 1;
        ai.KiAvoiding = 1;
        ai.KiLateralTime = EdgeTime(own, fl, fr);
      }
    } else if (al < ar) {
      const float wanted = limitSet ? limitAbs : i;
      ai.KiLateralTarget = KiClamp(wanted, al, ar) * 10;
      ai.KiLateralSet = 1;
      ai.KiAvoiding = 1;
      ai.KiLateralTime = EdgeTime(tp.Lateral * 0.1f, al, ar);
    } else {
      ai.KiLateralTarget = KiClamp((fl + fr) * 0.5f, road.lo, road.hi) * 10 + tp.KiOffset;
      ai.KiLateralSet = 1;
      ai.KiLateralTime = 1;
    }
  }

  // 8. Defending: the target car when it comes from behind.
  const KiObstacle* pursuer = nullptr;
  if (ai.KiState == kKiDefending)
    for (int32_t r = 0; r < list.Count && !pursuer; ++r) {
      const KiObstacle& o = list.Items[list.Order[r]];
      if (o.Index == ai.KiTargetCar && o.DLong <= 0) pursuer = &o;
    }

  // 9. What to deal with.
  const KiObstacle* chosen = nullptr;
  for (int pass = 0; pass < 2 && !chosen && list.Count > 0; ++pass) {
    for (int32_t r = 0; r < list.Count; ++r) {
      const KiObstacle& o = list.Items[list.Order[r]];
      if ((pass == 0) != (o.LatOverlap != 0)) continue;
      const bool followed = o.Index == ai.KiFollow;
      const bool same = followed && (ai.KiFollowDist >= 0 ? o.DLong - ai.KiFollowDist <= 8
                                                          : ai.KiFollowDist - o.DLong <= 4);
      if (ai.KiState == kKiEscorting && o.Index == ai.KiTargetCar && ai.KiBehind && o.VRel < 10) continue;
      if (pass == 1) {
        if (same) {
          if (o.LatIdeal + o.Clearance + 3 < fl || o.LatIdeal - o.Clearance - 3 > fr) continue;
        } else {
          const bool sameSide = (o.LatIdeal >= 0) == (own >= 0);
          if (!sameSide || !(std::fabs(own) > std::fabs(o.LatIdeal))) continue;
        }
      }
      if (!same) {
        if (ai.KiState != kKiEvading && (o.DLong < 0 || o.VLong > ai.KiSpeedCap)) continue;
        if (o.Ttc < 0 && std::fabs(o.VRel) > 5) continue;
      }
      bool accept;
      if (same) {
        accept = true;
      } else if (ai.KiState == kKiEvading && o.DLong < 0) {
        accept = o.Ttc <= 3;
      } else {
        const float free = o.Gap - reaction;
        accept = o.Gap < 7 + 0.05f * v - 2 * o.VRel || o.Gap < reaction || free <= 0.1f;
        if (!accept) {
          const float closing = std::min(o.VRel, 0.0f);
          accept = closing * closing / (2 * free) / decel > 0.66f;
        }
      }
      if (!accept) continue;
      chosen = &o;
      if (!followed) {
        ai.KiFollowDist = o.DLong;
      } else {
        ai.KiFollowDist =
            ai.KiFollowDist >= 0 ? std::min(ai.KiFollowDist, o.DLong) : std::max(ai.KiFollowDist, o.DLong);
      }
      break;
    }
  }
  if (!chosen && list.Count > 0) ai.KiFollow = -1;

  // 10. Pass it, or queue behind it.
  bool queued = false;
  if (chosen) {
    const KiObstacle& C = *chosen;
    const bool isFollowed = C.Index == ai.KiFollow;
    float lo = fl, hi = fr, divider = 0;
    auto dividerAt = [&divider](int32_t p) {
      divider = std::max(divider, float(RaceLine[p].SideMargin) * 0.01f);
    };
    if (!isFollowed && v > 0) {
      float t = C.Ttc + (C.VRel < -0.1f ? 20 / std::fabs(C.VRel) : 0.0f);
      t = KiClamp(t, 0.5f, 4.0f);
      const float reach = t * v * 10;
      const int32_t n = RaceLineCount;
      int32_t p = std::clamp(tp.Point, int32_t(0), n - 1);
      float covered = 0;
      bool dividerFound = false;
      for (int32_t k = 0; k < n && covered < reach; ++k) {
        const int32_t stride = 1 + k / 6;
        const int32_t from = p;
        if (RaceLineClosed) {
          p = (p + stride) % n;
        } else {
          p = std::min(p + stride, n);
        }
        covered += std::max(0.0f, WrapAlong(RaceLine[p].Dist - RaceLine[from].Dist));
        const RaceLinePoint& pt = RaceLine[p];
        lo = std::max(lo, (pt.LeftLimit * 0.1f - pt.KiOffset) * 0.1f);
        hi = std::min(hi, (pt.RightLimit * 0.1f - pt.KiOffset) * 0.1f);
        if (!dividerFound && pt.SideMargin > 0) dividerFound = true;
        if (dividerFound) dividerAt(p);
        if (!RaceLineClosed && p >= n) break;
      }
    } else if (isFollowed && C.Point >= 0 && C.Point <= RaceLineCount) {
      dividerAt(C.Point);
    }
    if (lo > hi) lo = hi = (lo + hi) * 0.5f;

    // The bands taken across the corridor.
    Interval bands[2 + kKiObstacleSlots];
    int32_t bandCount = 0;
    if (divider > 0 && !(tp.SideMargin > 0))
      bands[bandCount++] = Interval{-ideal - divider, -ideal + divider};
    auto bandOf = [](const KiObstacle& o) {
      return Interval{o.LatIdeal - o.Clearance, o.LatIdeal + o.Clearance};
    };
    if (C.DLong >= -20) bands[bandCount++] = bandOf(C);
    for (int32_t k = 0; k < list.Count; ++k) {
      const KiObstacle& o = list.Items[k];
      if (&o == &C) continue;
      if (o.LongOverlap) {
        if (!(o.DLong < 0 && o.SignedSpeed < 4)) bands[bandCount++] = bandOf(o);
      } else if (o.DLong >= 0 && o.DLong <= 40 && o.VRel < 0 && o.Ttc >= 0 && o.Ttc <= 2 &&
                 o.Ttc <= C.Ttc + 1) {
        bands[bandCount++] = bandOf(o);
      }
    }
    Interval free[2 + 2 * kKiObstacleSlots];
    const int32_t freeCount = FreeIntervals(Interval{lo, hi}, bands, bandCount, free);

    // The cheapest free interval.
    int32_t best = -1;
    float bestCost = 0;
    for (int32_t f = 0; f < freeCount; ++f) {
      const Interval& in = free[f];
      const float width = in.hi - in.lo;
      const float m = (in.lo + in.hi) * 0.5f - C.LatIdeal;
      float cost;
      const float away = DistanceTo(in, own);
      if (away == 0) {
        cost = -0.2f * width;
      } else {
        cost = away + (away > 2 * C.Ttc ? 1000.0f : 0.0f);
      }
      if (C.PassSide != 0 && float(C.PassSide) * m > 0) cost += 2000;
      if ((own - C.LatIdeal) * m <= 0) {
        if (C.Ttc < 1) continue;
        cost += 1000;
      }
      if (isFollowed && ai.KiFollowSide * m <= 0) cost += 1000;
      cost -= 0.2f * width;
      if (best < 0 || cost < bestCost) {
        best = f;
        bestCost = cost;
      }
    }

    bool steer = true;
    Interval into{0, 0};
    if (best >= 0) {
      into = free[best];
    } else if ((IsTraffic(C) && C.VLong < 1) || (ai.KiState == kKiChasing && C.Index == ai.KiTargetCar) ||
               (ai.KiState == kKiAttacking && C.Index != ai.KiTargetCar)) {
      // Queue on the side away from it.
      if (C.Lat >= 0) {
        const float edge = C.LatIdeal - C.Clearance;
        into = fl <= edge ? Interval{fl, edge} : Interval{edge - 0.1f, edge};
      } else {
        const float edge = C.LatIdeal + C.Clearance;
        into = fr >= edge ? Interval{edge, fr} : Interval{edge, edge + 0.1f};
      }
      ai.KiSpeedCap *= 0.75f;
      ai.KiSpeedCap = std::min(ai.KiSpeedCap, std::max(4.0f, C.VLong));
      queued = true;
    } else {
      ai.KiFollow = -1;
      steer = false;
    }
    if (steer) {
      if (!(into.hi > into.lo)) {
        ai.KiFollow = -1;
      } else {
        const float x = KiClamp(limitRel, into.lo, into.hi);
        ai.KiLateralTarget = x * 10 + tp.KiOffset;
        ai.KiLateralSet = 1;
        ai.KiFollowSide = x > C.LatIdeal ? 1.0f : -1.0f;
        const float t = C.LatOverlap ? KiClamp(C.Ttc, 0.2f, 4.0f) : KiClamp(C.Ttc, 1.0f, 4.0f);
        ai.KiLateralTime = std::min(ai.KiLateralTime, t);
        ai.KiFollow = C.Index;
        last = into;
      }
    }
  }

  // 11. Defending: onto the pursuer's line.
  if (pursuer) {
    float d = pursuer->LatIdeal - own;
    d = d > 0 ? std::max(0.0f, d - 0.5f) : std::min(0.0f, d + 0.5f);
    ai.KiLateralTarget = KiClamp(own + d, last.lo, std::max(last.lo, last.hi)) * 10 + tp.KiOffset;
    ai.KiLateralSet = 1;
    ai.KiLateralTime = std::min(ai.KiLateralTime, KiClamp(pursuer->Ttc * 0.5f, 0.2f, 4.0f));
  }

  // 12. Braking for what cannot be avoided.
  for (int32_t k = 0; k < list.Count; ++k) {
    const KiObstacle& o = list.Items[k];
    const bool followed = o.Index == ai.KiFollow;
    if ((KiIgnoresLightObstacles(*car) && o.IsLight) || !o.LatOverlap || o.DLong <= 0) continue;
    if ((o.Ttc < 0 && o.Gap > 0) || o.Ttc > 10) continue;
    // What it passes it leaves to the steering; what it queues behind it
    // brakes for (the speed cap alone would let it coast into it).
    const bool queuedBehind = queued && followed;
    if (followed && !queuedBehind &&
        (IsTraffic(o) || (!o.IsPlayer && (o.LongOverlap || o.VRel > -12 * std::max(1.0f, o.Ttc)))))
      continue;
    if (o.VRel < 0 && speed > 2) {
      const float need = o.VRel * o.VRel / (2 * std::max(0.1f, o.Gap - reaction)) / decel;
      if (need >= 1) {
        ai.KiObstacleBrake = std::max(ai.KiObstacleBrake, ai.KiPerf * need);
        ai.KiSpeedCap = std::min(ai.KiSpeedCap, std::max(4.0f, o.VLong));
      }
    }
    if (o.Gap < 1.5f * reaction) {
      const float q = (o.Gap - reaction) / reaction;
      if (q >= 0) {
        ai.KiSpeedCap = std::min(ai.KiSpeedCap, std::max(4.0f, 5 * q + o.VLong));
      } else {
        ai.KiSpeedCap = std::min(ai.KiSpeedCap, std::max(4.0f, o.VLong + std::max(-1.0f, 2 * q)));
        if (o.VRel < 1 && speed > 4 && -q > 0.66f) {
          const float b = std::min(1.0f, -q);
          ai.KiObstacleBrake = std::max(ai.KiObstacleBrake, b);
          ai.KiBrakeOut = b;
        }
      }
    }
  }
  ai.KiBrakeNeed = std::max(ai.KiBrakeNeed, ai.KiObstacleBrake);

  // 13. Escorting: station behind or ahead of the target.
  if (ai.KiState == kKiEscorting && list.TargetSeen && ai.KiTargetCar >= 0 && ai.KiTargetCar < CarCount) {
    const AutoStruct& target = CarArray[ai.KiTargetCar];
    // The car this one is tied to: the car a drone belongs to, the link the
    // race start sets between a drone and its owner.
    const bool tied = car->Drone.Owner == ai.KiTargetCar;
    float g;
    if (ai.KiBehind) {
      g = target.Ai.KiExtentLongMin * 0.1f + list.TargetDLong - ai.KiExtentLongMax * 0.1f -
          (tied ? 50.0f : 20.0f);
    } else {
      g = target.Ai.KiExtentLongMax * 0.1f + list.TargetDLong - ai.KiExtentLongMin * 0.1f + 60.0f;
    }
    float x = g - 12.0f * float(car->Race.Position - target.Race.Position) + 0.1f * list.TargetVRel;
    x = std::min(x, 20.0f);
    if (x < -20) {
      if (!tied) ai.KiObstacleBrake = std::max(ai.KiObstacleBrake, std::min(1.0f, -0.05f * (x + 20)));
      x = -20;
    }
    ai.KiSpeedCap = std::min(ai.KiSpeedCap, std::max(0.0f, list.TargetVLong + x));
  }
}
