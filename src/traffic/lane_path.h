#pragma once

// An agent's planned lanes ahead of its car (the first is the lane the car
// is on) with its junction reservations, and the projection of points onto
// lane curves. So far the path holds its lanes and reservations, is reset
// onto one lane or none, and answers which nodes it passes; growing it
// through junctions and following it are the driving step's.

#include <cstdint>
#include <memory>
#include <vector>

#include "frame/math3d.h"

struct Lane;
struct LinkCurve;
struct TrafficAgent;

// Where a projection onto one curve stands: its damping, the lateral offset
// of the lane it serves, the lane and its curve.
struct CurveCursor {
  float stepScale = 1;
  float laneOffset = 0;
  int32_t laneIndex = -1;
  const LinkCurve* curve = nullptr;

  void SetLane(const Lane& lane);
};

// Newton projection of `point` onto the cursor's curve from t (at most 9
// iterations, damped by the cursor's step scale, which it keeps); t is not
// limited to 0..1. `lateral` is the signed horizontal distance from the
// curve point less the cursor's lane offset, negative to the left of the
// tangent. The horizontal form ignores the point's height in the step.
void ProjectOntoCurve(const Vec3& point, float& t, CurveCursor& cursor, float& lateral);
void ProjectOntoCurveHorizontal(const Vec3& point, float& t, CurveCursor& cursor, float& lateral);

// A node at which the agent has chosen or entered a move.
struct PathReservation {
  int32_t node = -1;
  float distance = 0;
};

class LanePath {
 public:
  explicit LanePath(TrafficAgent* owner) : agent(owner) {}
  ~LanePath();
  LanePath(const LanePath&) = delete;
  LanePath& operator=(const LanePath&) = delete;

  // Clears the path (leaving the first lane's agent list, releasing every
  // reservation and every lane registration, ending a lane change) and,
  // with a lane, starts it there.
  void Reset(Lane* lane);
  // Leaves every reserved junction, oldest first.
  void ReleaseAllReservations();
  bool HoldsReservation(int32_t node) const;
  bool ContainsLane(int32_t laneIndex) const;
  // A lane of the path other than the last ends at the node.
  bool PassesNode(int32_t node) const;
  bool Empty() const { return lanes.empty(); }
  Lane* LastLane() const { return lanes.empty() ? nullptr : lanes.back(); }

  std::vector<Lane*> lanes;
  float plannedLength = 0;
  int32_t lookLane = 0;  // position in `lanes`
  std::vector<PathReservation> reservations;
  TrafficAgent* agent;
  std::unique_ptr<CurveCursor> cursor, lookCursor;
  float limitSpeed = 0;
  float pendingShift = 0;
};
