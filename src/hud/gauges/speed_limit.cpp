#include "hud/gauges/speed_limit.h"

#include <cmath>

#include "ai/race_line.h"
#include "ai/road_curve.h"
#include "ai/road_net.h"
#include "cars/car_record.h"
#include "hud/gauges/combi_layout.h"
#include "state/race_info.h"

namespace {

constexpr float kKmhPerMs = 3.6f, kMphPerMs = 2.2371364f, kMphPerKmh = 0.6214268f;

// The race line's limit at the car's point in metres per second; 0 without
// one (0 and 255 mean no limit).
int RaceLineLimit(const AutoStruct* car) {
  if (!RaceLineLoaded()) return 0;
  const int32_t point = car->Track.Point;
  if (point < 0 || point >= RaceLineCount) return 0;
  const int limit = RaceLine[point].SpeedLimits & 0xFF;
  return limit == 255 ? 0 : limit;
}

// The road segment's limit, and whether it counts where the car is.
CarSpeedLimit RoadLimit(const AutoStruct* car) {
  CarSpeedLimit out;
  const RoadNet& net = RoadNetwork;
  const int32_t index = car->Ai.KiRoadPos.segment;
  if (index < 0 || index >= net.segmentCount || !net.segments) return out;
  const RoadSegment& segment = net.segments[index];
  const float limit = segment.speedLimit * (GameSwitches.SpeedUnitMph ? kMphPerMs : kKmhPerMs);
  if (limit == 0) return out;
  out.hasTarget = true;
  out.value = limit;

  // Near enough to the segment's curve.
  const float t = car->Ai.KiRoadPos.t;
  const Vec3 point = RoadCurvePoint(segment.start, t);
  const float dx = point.x - car->Pos[0], dy = point.y - car->Pos[1], dz = point.z - car->Pos[2];
  if (!(dx * dx + dy * dy + dz * dz < CombiLayout.SpeedMarker.SplineBaseMaxDist)) return out;

  // The edge along the segment in the car's direction of travel: its
  // velocity plus three times its forward axis, against the tangent.
  Vec3 tangent = RoadCurveDerivative(segment.start, t);
  float length = std::sqrt(tangent.x * tangent.x + tangent.y * tangent.y + tangent.z * tangent.z);
  if (length < 0.00000001f) length = 1;
  const Mat3& rot = car->Body.rotation;
  const Vec3& vel = car->Body.linearVelocity;
  const float along = ((vel.x + 3 * rot.m[6]) * tangent.x + (vel.y + 3 * rot.m[7]) * tangent.y +
                       (vel.z + 3 * rot.m[8]) * tangent.z) /
                      length;
  int edge =
      along >= 0 ? net.FindEdge(segment.nodeA, segment.nodeB) : net.FindEdge(segment.nodeB, segment.nodeA);
  if (edge < 0) edge = 0;  // no such edge: the first one decides
  if (edge < net.edgeCount && net.edges && net.edges[edge].category != 0) return out;
  out.known = true;
  return out;
}

}  // namespace

CarSpeedLimit SpeedLimitOfCar(const AutoStruct* car, RaceLineLimitStyle style) {
  CarSpeedLimit out;
  if (!car) return out;
  if (car->Script.SpeedMarkerShown) {
    out.known = out.scripted = out.hasTarget = true;
    out.value = car->Script.SpeedMarkerValue;
    return out;
  }
  if (const int limit = RaceLineLimit(car)) {
    out.known = out.hasTarget = true;
    if (style == RaceLineLimitStyle::kExact) {
      out.value = float(limit) * (GameSwitches.SpeedUnitMph ? kMphPerMs : kKmhPerMs);
    } else {
      const float x = float(limit) * kKmhPerMs + 2.5f;
      out.value = x - std::fmod(x, 5.0f);
      if (GameSwitches.SpeedUnitMph) out.value *= kMphPerKmh;
    }
    return out;
  }
  return RoadLimit(car);
}
