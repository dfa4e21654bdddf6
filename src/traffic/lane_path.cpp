/*
 * Keeps a traffic agent on a chain of lanes whose front is the lane being driven. Reset puts the
 * agent on a lane; Advance then projects the car and its look-ahead point onto the lane curves and
 * drops the front lane once its end is passed. At a junction the calls build on each other:
 * StopPoint measures plannedLength, ChooseConnector books the node with it, and CommitConnector
 * enters the node and appends lanes. Bookings go back through LeaveJunction, by distance driven or
 * on a reset.
 */
#include "traffic/lane_path.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "ai/road_curve.h"
#include "state/traffic_car.h"
#include "traffic/lane_graph.h"
#include "traffic/traffic_agent.h"

void CurveCursor::SetLane(const Lane& lane) {
  // The scale was adapted to the previous curve, so a new lane starts again with full steps.
  stepScale = 1.0f;
  laneOffset = lane.lateralOffset;
  laneIndex = lane.index;
  curve = lane.link ? &lane.link->curve : nullptr;
}

namespace {

// Takes up to nine damped Newton-like steps from the t passed in, so a t from the last call is a
// good start. t is not clamped to the lane, which lets Advance see that the end was passed.
void Project(const Vec3& point, float& t, CurveCursor& cursor, float& lateral, bool horizontal) {
  if (!cursor.curve) {
    lateral = 0.0f;
    return;
  }
  const float* c = cursor.curve->points;
  const float length = cursor.curve->length;
  float previous = 0.0f;
  Vec3 tangent{0, 0, 0};
  for (int i = 0; i < 9; ++i) {
    const Vec3 p = RoadCurvePoint(c, t);
    tangent = RoadCurveDerivative(c, t);
    const Vec3 d = point - p;
    const float along = horizontal ? d.x * tangent.x + d.z * tangent.z : Dot(d, tangent);
    const float square = LengthSq(tangent);
    const float delta = square > 0.0f ? along / square : 0.0f;
    // Steps of 0.1 and then -0.05 at scale 1 give 0.1 / 0.15, about 0.67, which damps the swing;
    // nearly equal steps raise the scale, up to 2. The cursor keeps it for the next call.
    if (previous != 0.0f)
      cursor.stepScale = std::clamp(
          std::fabs(previous) / (std::fabs(delta - previous) + 1e-8f) * cursor.stepScale, 0.2f, 2.0f);
    t += cursor.stepScale * delta;
    previous = delta;
    if (std::fabs(length * delta) < 0.001f) break;
  }
  const Vec3 p = RoadCurvePoint(c, t);
  const float dx = p.x - point.x, dz = p.z - point.z;
  const float distance = std::sqrt(dx * dx + dz * dz);
  // With the tangent along +z, a point at x = 2 beside a curve at x = 0 gives +2, and a lane
  // offset of 1.5 leaves 0.5. The sign follows increasing t, not the direction of travel.
  lateral = (tangent.x * dz - tangent.z * dx < 0.0f ? -distance : distance) - cursor.laneOffset;
}

}  // namespace

void ProjectOntoCurve(const Vec3& point, float& t, CurveCursor& cursor, float& lateral) {
  Project(point, t, cursor, lateral, false);
}

void ProjectOntoCurveHorizontal(const Vec3& point, float& t, CurveCursor& cursor, float& lateral) {
  Project(point, t, cursor, lateral, true);
}

// Does not itself take the agent off its lanes or give back booked nodes; Reset(nullptr) does
// that.
LanePath::~LanePath() = default;

// Null only takes the agent off its old path. The pointer is a copy, so a caller may pass
// lanes.front() although the list is cleared here.
void LanePath::Reset(Lane* lane) {
  // 1. and 2.
  if (!lanes.empty()) {
    RemoveAgent(*agent, *lanes.front());
    ReleaseAllReservations();
    UnregisterAgentFromLanes(*agent, nullptr);
  }
  lanes.clear();
  // 3. A lane change in progress ends.
  if (Lane* current = agent->currentLane) {
    if (agent->laneChangeA && current->neighbourB) {
      RemoveAgent(*agent, *current->neighbourB);
      agent->laneChangeA = 0;
    }
    if (agent->laneChangeB && current->neighbourA) {
      RemoveAgent(*agent, *current->neighbourA);
      agent->laneChangeB = 0;
    }
  }
  agent->laneChanging = 0;
  if (!lane) return;
  // 4. Growing the path up to the next junction is the driving step's.
  AddAgent(*lane, *agent);
  lanes.push_back(lane);
  if (!cursor) cursor = std::make_unique<CurveCursor>();
  if (!lookCursor) lookCursor = std::make_unique<CurveCursor>();
  cursor->SetLane(*lane);
  lookCursor->SetLane(*lane);
  limitSpeed = lane->speed;
  lookLane = 0;
  pendingShift = 0.0f;
  Extend(-1);
}

namespace {

float LaneLength(const Lane& lane) {
  return std::fabs(lane.tEnd - lane.tStart) * lane.CurveLength();
}

// t lies beyond the lane's end in its direction of travel.
bool PastEnd(const Lane& lane, float t) {
  return lane.direction == 1 ? t < lane.tEnd : t > lane.tEnd;
}

bool WithinLane(const Lane& lane, float t) {
  const float lo = std::min(lane.tStart, lane.tEnd), hi = std::max(lane.tStart, lane.tEnd);
  return t >= lo && t <= hi;
}

// The most lanes a path may hold: every lane of the graph once.
size_t MaxPathLanes() {
  const LaneGraph* g = ExistingLaneGraph();
  return g ? size_t(std::max(g->lanes.count, 1)) : 1;
}

}  // namespace

void LanePath::Extend(int32_t connector) {
  if (lanes.empty()) return;
  // Unique successors up to the junction. Round a ring without a junction
  // the path stops before a lane it already holds, so a lane leading into
  // the ring does not make it grow without end.
  const size_t cap = MaxPathLanes();
  while (lanes.size() < cap) {
    const Lane* last = lanes.back();
    if (last->endsAtJunction || !last->nextLane) break;
    Lane* next = last->nextLane;
    if (next == lanes.front() || ContainsLane(next->index)) break;
    lanes.push_back(next);
  }
  float length = 0.0f;
  if (connector >= 0) AppendLanes(length, connector);
}

void LanePath::AppendLanes(float& length, int32_t index) {
  const LaneGraph* g = ExistingLaneGraph();
  Lane* lane = g ? g->LaneAt(index) : nullptr;
  if (!lane) return;
  // One more than the cap in Extend, because the connector goes in unchecked, even when the path
  // already holds it.
  const size_t cap = MaxPathLanes() + 1;
  lanes.push_back(lane);
  length += LaneLength(*lane);
  while (lanes.size() < cap && !lane->endsAtJunction && lane != lanes.front() && lane->nextLane) {
    Lane* next = lane->nextLane;
    if (next == lanes.front() || ContainsLane(next->index)) break;
    lanes.push_back(next);
    length += LaneLength(*next);
    lane = next;
  }
}

void LanePath::Advance(const Vec3& X, const Vec3& Y, float& t, float& lateral, float& lookT,
                       float& lookLateral) {
  if (lanes.empty() || !cursor || !lookCursor) return;
  // 1. and 2.
  const float t0 = t;
  ProjectOntoCurve(X, t, *cursor, lateral);
  lateral -= pendingShift;
  Lane* first = lanes.front();
  if (GetSignedSpeed(*agent) > 0.0f) PassReservations(std::fabs(t0 - t) * first->CurveLength());
  // 3. Onto the next lane.
  float driven = 0.0f;
  if (PastEnd(*first, t) && lanes.size() > 1) {
    // The part of this step driven on the old lane. From t0 = 0.98 to an end at 1 on a curve of
    // length 100 that is 2; reaching 0.03 from a start at 0 on an equally long curve adds 3, so
    // driven is 5.
    const float leftover = std::fabs(t0 - first->tEnd) * first->CurveLength();
    RemoveAgent(*agent, *first);
    UnregisterAgentFromLanes(*agent, nullptr);
    // The look-ahead must not stay on the lane being dropped. Index 1 becomes 0 with the decrement
    // below, and a look-ahead farther on keeps its lane as the list shifts.
    if (lookLane == 0) {
      lookLane = 1;
      lookCursor->SetLane(*lanes[1]);
      lookT = lanes[1]->tStart;
    }
    lanes.erase(lanes.begin());
    --lookLane;
    Lane* now = lanes.front();
    // Lateral signs follow the curve's parameter, so on a lane of opposite direction the same side
    // of the car has the opposite sign.
    if (now->direction != first->direction) pendingShift = -pendingShift;
    t = now->tStart;
    if (agent->laneChangeB && now->neighbourA) {
      AddAgent(*now->neighbourA, *agent);
    } else {
      agent->laneChangeB = 0;
      agent->laneChanging = 0;
    }
    if (agent->laneChangeA && now->neighbourB) {
      AddAgent(*now->neighbourB, *agent);
    } else {
      agent->laneChangeA = 0;
      agent->laneChanging = 0;
    }
    AddAgent(*now, *agent);
    cursor->SetLane(*now);
    ProjectOntoCurve(X, t, *cursor, lateral);
    lateral -= pendingShift;
    driven = std::fabs(now->tStart - t) * now->CurveLength() + leftover;
  } else {
    driven = std::fabs(t - t0) * first->CurveLength();
  }
  // 4.
  plannedLength -= driven;
  // 5. and 6. The look-ahead point, moving on over the lanes it has left.
  if (lookLane < 0 || size_t(lookLane) >= lanes.size()) {
    lookLane = 0;
    lookCursor->SetLane(*lanes.front());
    lookT = t;
  }
  ProjectOntoCurve(Y, lookT, *lookCursor, lookLateral);
  lookLateral -= pendingShift;
  // The look-ahead may cross several lanes in one call, unlike the car. A point projected before
  // the start of the new lane also ends the loop.
  while (PastEnd(*lanes[size_t(lookLane)], lookT)) {
    if (size_t(lookLane) + 1 >= lanes.size()) {
      // Beyond the end of the path: the look-ahead falls back onto the car.
      lookLateral = lateral;
      lookLane = 0;
      lookCursor->SetLane(*lanes.front());
      lookT = t;
      break;
    }
    ++lookLane;
    const Lane& next = *lanes[size_t(lookLane)];
    if (next.speed < limitSpeed) limitSpeed = next.speed;
    lookCursor->SetLane(next);
    lookT = next.tStart;
    ProjectOntoCurve(Y, lookT, *lookCursor, lookLateral);
    lookLateral -= pendingShift;
    if (WithinLane(next, lookT)) break;
  }
}

// Returns the distance from the car to where limitSpeed must be reached, and rebuilds
// plannedLength. It walks back from the path's end, taken as speed 0, to the lane after the front
// one. An empty path gives 0; a single lane gives a stop at its end.
float LanePath::StopPoint() {
  float candidate = 0.0f, sum = 0.0f;
  plannedLength = 0.0f;
  for (size_t i = lanes.size(); i-- > 1;) {
    const Lane& lane = *lanes[i];
    const float length = LaneLength(lane);
    plannedLength += length;
    sum += length;
    const float u = lane.speed * (lane.isStraight ? 1.0f : agent->curveFactor);
    if (u == candidate) continue;
    // If braking from 10 to 0 took 20, a last lane of length 12 and speed 10 would keep the stop;
    // a lane of 15 before it makes the sum 27, so 10 at that lane's start becomes the limit.
    if (u < candidate || sum > BrakeDistance(u) - BrakeDistance(candidate)) {
      candidate = u;
      sum = 0.0f;
    }
  }
  limitSpeed = candidate;
  const float remaining = lanes.empty() ? 0.0f : LengthToLaneEnd(*lanes.front(), agent->t);
  plannedLength += remaining;
  return remaining + sum;
}

float LanePath::TargetSpeed() const {
  if (lanes.empty()) return 0.0f;
  const Lane& lane = *lanes.front();
  float speed = lane.speed * agent->speedFactor * (lane.isStraight ? 1.0f : agent->curveFactor);
  if (const Ai2CarInterFace* car = agent->Car()) speed = std::min(speed, car->GetCruiseSpeed());
  return speed;
}

// With waited set, only free moves qualify. Returns -1 at a dead end or when no move is found.
// plannedLength must be current, as the booking is derived from it.
int32_t LanePath::ChooseConnector(bool waited) {
  LaneGraph* g = ExistingLaneGraph();
  if (!g || lanes.empty()) return -1;
  const Lane& last = *lanes.back();
  if (last.noSuccessor || !last.toNode || !GetSuccessorList(*last.toNode, last)) return -1;
  const int32_t lane = ChooseNextLane(*g, *last.toNode, *agent, last, waited);
  const Lane* connector = g->LaneAt(lane);
  if (!connector) return -1;
  // Choosing again after a long wait renews the node's reservation rather
  // than adding one more each step.
  const PathReservation r{last.toNode->index, -(plannedLength + LaneLength(*connector))};
  // The booked distance counts up while driving: with 60 planned and a connector of 15 it starts
  // at -75 and reaches 0 at the connector's end.
  auto held = std::find_if(reservations.begin(), reservations.end(),
                           [&r](const PathReservation& h) { return h.node == r.node; });
  if (held != reservations.end())
    *held = r;
  else
    reservations.push_back(r);
  return lane;
}

// Returns 1 while the car has to wait, and 0 otherwise, also when there is no junction to enter.
// EnterJunction judges the move ChooseConnector left with the node, so that call comes first.
int32_t LanePath::CommitConnector(int32_t& connector) {
  LaneGraph* g = ExistingLaneGraph();
  if (!g || lanes.empty()) return 0;
  // 1. and 2.
  Lane& last = *lanes.back();
  if (last.noSuccessor || !last.toNode || !GetSuccessorList(*last.toNode, last)) return 0;
  if (EnterJunction(*last.toNode, *agent) != -1) return 1;
  const Lane* hand = g->LaneAt(connector);
  if (!hand) return 0;
  auto junctionBehind = [](const Lane* l) {
    return l->nextLane && l->nextLane->endsAtJunction && LaneLength(*l->nextLane) < 20.0f;
  };
  // 3. A junction right behind the junction: through both, or wait.
  if (junctionBehind(hand)) {
    // Each round appends the move already granted before trying the next node. StopPoint runs in
    // between to renew plannedLength for the new booking.
    while (junctionBehind(hand)) {
      Extend(hand->index);
      StopPoint();
      const int32_t next = ChooseConnector(true);
      const Lane* end = lanes.back();
      // One refusal undoes the whole chain, including nodes already entered, so the car waits
      // before the first junction.
      if (next < 0 || !end->toNode || EnterJunction(*end->toNode, *agent) != -1) {
        // Back to the lane the car is on; the reservations go with the old
        // path.
        Reset(lanes.front());
        agent->pendingConnector = -1;
        return 1;
      }
      connector = next;
      hand = g->LaneAt(next);
      if (!hand) return 0;
    }
    Extend(hand->index);
    StopPoint();
    return 0;
  }
  // 4.
  Extend(connector);
  return 0;
}

// Gives a node back once its distance exceeds 50 plus the rear length. With a rear length of 2, a
// booking at -75 goes after more than 127 driven.
void LanePath::PassReservations(float distance) {
  LaneGraph* g = ExistingLaneGraph();
  const float reach = 50.0f + GetRearLength(*agent);
  for (size_t i = 0; i < reservations.size();) {
    PathReservation& r = reservations[i];
    r.distance += distance;
    if (r.distance <= reach) {
      ++i;
      continue;
    }
    const int32_t node = r.node;
    if (LaneNode* n = g ? g->nodes.Get(node) : nullptr) LeaveJunction(*n, *agent);
    reservations.erase(reservations.begin() + std::ptrdiff_t(i));
    // LeaveJunction has dropped the agent's choice at this node, so a connector pending for it
    // must be chosen again.
    if (!lanes.empty() && lanes.back()->toNode && lanes.back()->toNode->index == node)
      agent->pendingConnector = -1;
  }
}

// Drops bookings from the front of the list until it meets the path's next junction. With 4, 7 and
// 9 booked and 7 next, only 4 goes; if the next node is not booked, all go.
void LanePath::ReleasePassedReservations() {
  LaneGraph* g = ExistingLaneGraph();
  int32_t stopAt = -1;
  for (const Lane* lane : lanes)
    if (lane->endsAtJunction || lane == lanes.back()) {
      stopAt = lane->toNode ? lane->toNode->index : -1;
      break;
    }
  while (!reservations.empty() && reservations.front().node != stopAt) {
    if (LaneNode* n = g ? g->nodes.Get(reservations.front().node) : nullptr) LeaveJunction(*n, *agent);
    reservations.erase(reservations.begin());
  }
}

bool LanePath::QueueAheadSameJunction() const {
  if (lanes.empty() || !lanes.back()->toNode) return false;
  const int32_t key = lanes.back()->toNode->index;
  for (size_t i = 0; i < lanes.size(); ++i) {
    const Lane& lane = *lanes[i];
    // On the following lanes every agent is ahead of the car.
    const float from = i == 0 ? agent->t : (lane.direction == 0 ? lane.tStart - 1.0f : lane.tStart + 1.0f);
    for (const TrafficAgent* a : lane.occupants) {
      if (a == agent || !lane.Ahead(a->t, from) || !a->path || a->path->Empty()) continue;
      const Lane* end = a->path->LastLane();
      if (end->toNode && end->toNode->index == key) return true;
    }
  }
  return false;
}

namespace {

// Takes the first occupant other than the agent, which is the rearmost only while occupants are
// ordered from back to front. AheadOther needs the same order.
TrafficAgent* RearmostOther(const Lane* lane, const TrafficAgent* self) {
  if (!lane) return nullptr;
  for (TrafficAgent* a : lane->occupants)
    if (a != self) return a;
  return nullptr;
}

TrafficAgent* AheadOther(const Lane* lane, float t, const TrafficAgent* self) {
  if (!lane) return nullptr;
  for (TrafficAgent* a : lane->occupants)
    if (a != self && lane->Ahead(a->t, t)) return a;
  return nullptr;
}

}  // namespace

// Searches lane by lane and stops at the first with an agent on it or on the lane-change side. If
// both have one, the nearer in a straight line wins; the path's own lane wins ties and when a car
// is absent.
TrafficAgent* LanePath::FindLeader() const {
  if (lanes.empty()) return nullptr;
  const Lane* first = lanes.front();
  // The lane the car came from during a lane change lies on the other side.
  auto sideOf = [this](const Lane* l) -> const Lane* {
    if (agent->laneChangeA) return l->neighbourB;
    if (agent->laneChangeB) return l->neighbourA;
    return nullptr;
  };
  TrafficAgent* a = AheadOther(first, agent->t, agent);
  TrafficAgent* b = AheadOther(sideOf(first), agent->t, agent);
  for (size_t i = 1; i < lanes.size() && !a && !b; ++i) {
    a = RearmostOther(lanes[i], agent);
    b = RearmostOther(sideOf(lanes[i]), agent);
  }
  if (!a || !b) return a ? a : b;
  const Ai2CarInterFace* own = agent->Car();
  const Ai2CarInterFace* ca = a->Car();
  const Ai2CarInterFace* cb = b->Car();
  if (!own || !ca || !cb) return a;
  const Vec3 p = own->GetPosition();
  return LengthSq(cb->GetPosition() - p) < LengthSq(ca->GetPosition() - p) ? b : a;
}

// t belongs to the look-ahead lane. The result points along the direction of travel and is not
// normalised.
Vec3 LanePath::DirectionAt(float t) const {
  if (lanes.empty()) return Vec3{0, 0, 1};
  const Lane& lane = *lanes[size_t(std::clamp<int32_t>(lookLane, 0, int32_t(lanes.size()) - 1))];
  const Vec3 d = lane.link->curve.Derivative(t);
  return lane.direction == 1 ? -d : d;
}

// Uses its own cursor, so the step scales of the driving cursors stay untouched. The first lane
// the point projects strictly inside decides, with the sign turned to match the front lane;
// FLT_MAX means there was none.
float LanePath::LateralOffsetOf(const Vec3& point) const {
  if (lanes.empty()) return FLT_MAX;
  for (const Lane* lane : lanes) {
    CurveCursor c;
    c.SetLane(*lane);
    float t = lane->tStart, lateral = 0.0f;
    ProjectOntoCurveHorizontal(point, t, c, lateral);
    const float lo = std::min(lane->tStart, lane->tEnd), hi = std::max(lane->tStart, lane->tEnd);
    if (t > lo && t < hi) return lane->direction != lanes.front()->direction ? -lateral : lateral;
  }
  return FLT_MAX;
}

// With 30 left on the front lane and a dead end closing a second lane of 40, the sum is 70: a d of
// 80 is true, 70 is not.
bool LanePath::DeadEndWithin(float d) const {
  if (lanes.empty()) return false;
  float sum = LengthToLaneEnd(*lanes.front(), agent->t);
  for (size_t i = 0; i < lanes.size(); ++i) {
    if (i > 0) sum += LaneLength(*lanes[i]);
    if (lanes[i]->noSuccessor) return d > sum;
  }
  return false;
}

void LanePath::ReleaseAllReservations() {
  LaneGraph* g = ExistingLaneGraph();
  for (const PathReservation& r : reservations)
    if (LaneNode* node = g ? g->nodes.Get(r.node) : nullptr) LeaveJunction(*node, *agent);
  reservations.clear();
}

bool LanePath::HoldsReservation(int32_t node) const {
  return std::any_of(reservations.begin(), reservations.end(),
                     [node](const PathReservation& r) { return r.node == node; });
}

bool LanePath::ContainsLane(int32_t laneIndex) const {
  return std::any_of(lanes.begin(), lanes.end(),
                     [laneIndex](const Lane* l) { return l->index == laneIndex; });
}

// The last lane is left out, since its node is where the path ends, not one it passes.
bool LanePath::PassesNode(int32_t node) const {
  for (size_t i = 0; i + 1 < lanes.size(); ++i)
    if (lanes[i]->toNode && lanes[i]->toNode->index == node) return true;
  return false;
}
