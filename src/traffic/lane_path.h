#pragma once

// An agent's planned lanes ahead of its car (the first is the lane the car
// is on) with its junction reservations, and the projection of points onto
// lane curves. The path runs from the car's lane along unique successors to
// the next junction and grows through a junction once the agent has chosen
// a connector and may enter it; it keeps the car's place on its lanes,
// tells where the car must have slowed down or stopped, and answers the
// driving step's questions (leader, lateral place of points, dead ends).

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
  // Appends unique successors up to the next junction (never coming back
  // onto a lane the path holds), then, with a connector index, that lane and
  // its unique successors.
  void Extend(int32_t connector);
  void AppendLanes(float& length, int32_t index);
  // Moves the car (X) and its look-ahead point (Y) along the path: the
  // car's t and lateral offset, the look-ahead point's; lanes the car has
  // left are dropped.
  void Advance(const Vec3& X, const Vec3& Y, float& t, float& lateral, float& lookT, float& lookLateral);
  // The distance to where the car must have slowed to limitSpeed (0: the
  // end of the path); sets limitSpeed and plannedLength.
  float StopPoint();
  // The cruising speed on the current lane.
  float TargetSpeed() const;
  // The connector chosen at the end of the path (reserved), or -1.
  int32_t ChooseConnector(bool waited);
  // 0 when the connector was entered and the path grown through it, 1 when
  // the agent has to wait.
  int32_t CommitConnector(int32_t& connector);
  // Reservations the car's rear has left 50 units behind are released.
  void PassReservations(float distance);
  void ReleasePassedReservations();
  // Leaves every reserved junction, oldest first.
  void ReleaseAllReservations();
  // An agent ahead of the car on its planned lanes plans to the junction
  // this path ends at.
  bool QueueAheadSameJunction() const;
  // The nearest agent ahead (during a lane change also on the lane left).
  TrafficAgent* FindLeader() const;
  // The travel tangent of the look-ahead lane at t.
  Vec3 DirectionAt(float t) const;
  // The signed lateral offset of a horizontal point from the path, or
  // 3.4028235e38 when it lies beside no lane of it.
  float LateralOffsetOf(const Vec3& point) const;
  // The planned lanes end in a lane without successor closer than d.
  bool DeadEndWithin(float d) const;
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
