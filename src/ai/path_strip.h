#pragma once

#include <cstdint>

#include "state/rigid_body.h"

// The stations a car's road path planner lays along its road path, the
// obstacles it records on them, and the search of the step's obstacle list
// along one strip (the stretch between two neighbouring stations).

struct PathStation {
  float roadPoint[3];  // point on the road curve
  float linePoint[3];  // roadPoint + lateral x lineOffset
  float lateral[3];    // horizontal unit vector across the road
  float up[3];
  float forward[3];  // unit derivative of the road curve
  float leftLimit, rightLimit;
  float workLeft, workRight;
  float blockedFrom, blockedTo;
  float lineOffset;
  float bias;
  float push;
  int32_t piece;
  float pieceT;
  uint8_t atJunction;
  uint8_t clamped;
  float roadDistance;
  float stripLength;  // roadDistance of the next station minus this one's
  float lineDistance;
  float roadPointDistance;
  float turnRadius;
  float curvature;
  float speedLimit;
  uint8_t triggerStop;
};

struct PathObstacle {
  IObstacleBase* obstacle;
  float stripT;        // fraction along its strip
  float lineOffsetAt;  // lateral offset there
  float height;        // above the road there
  int32_t kind;        // GetObstacleType
  float distance;      // along the path; -1000 when ignored
  int32_t station;     // -1 when ignored or lost
  float boxMin[3], boxMax[3];
  float frame[9];
  uint8_t isTarget;
};

// Obstacles one plan records at most, and how far to the side of the road
// points an obstacle may stand and still be collected.
constexpr int kPathObstacleSlots = 32;
constexpr float kObstacleLateralReach = 250.0f;

struct StripProjection {
  float fraction;  // along the strip, 0 at `a`, 1 at `b`
  float lateral;   // offset across the road
  float height;    // above the road
  bool onStrip;
};

// Projects a point onto the strip from station `a` to station `b`: onto
// each station's lateral line, then along the line between the two feet.
// A strip whose two feet coincide holds no point.
StripProjection ProjectOntoStrip(const float* point, const PathStation& a, const PathStation& b);

// The obstacles of the step's obstacle list (in list order, `excluded` left
// out) that lie on the strip within kObstacleLateralReach of the road points,
// at most min(limit, 32), sorted by fraction and written to `out` (obstacle,
// stripT, lineOffsetAt, height, kind). Returns how many were written.
int32_t FindObstaclesInStrip(const PathStation& a, const PathStation& b, int32_t limit,
                             const IObstacleBase* excluded, PathObstacle* out);

// A station's frame: rows lateral, up, forward.
void StationFrame(const PathStation& s, float* frame);

// The obstacle's box in the record's path frame (lateral, up, along): its
// local box turned by its orientation, the smallest and largest of the
// eight corners per axis, relative to its centre.
void ObstacleBoxInPathFrame(PathObstacle& o);

// True when the point lies strictly inside the obstacle's box (in its own
// axes, around its position).
bool IsPointInObstacleBox(const IObstacleBase& obstacle, const float* point);
