#include "traffic/lane_path.h"

#include <algorithm>
#include <cmath>

#include "ai/road_curve.h"
#include "traffic/lane_graph.h"

void CurveCursor::SetLane(const Lane& lane) {
  stepScale = 1.0f;
  laneOffset = lane.lateralOffset;
  laneIndex = lane.index;
  curve = lane.link ? &lane.link->curve : nullptr;
}

namespace {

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
  lateral = (tangent.x * dz - tangent.z * dx < 0.0f ? -distance : distance) - cursor.laneOffset;
}

}  // namespace

void ProjectOntoCurve(const Vec3& point, float& t, CurveCursor& cursor, float& lateral) {
  Project(point, t, cursor, lateral, false);
}

void ProjectOntoCurveHorizontal(const Vec3& point, float& t, CurveCursor& cursor, float& lateral) {
  Project(point, t, cursor, lateral, true);
}

LanePath::~LanePath() = default;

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

bool LanePath::PassesNode(int32_t node) const {
  for (size_t i = 0; i + 1 < lanes.size(); ++i)
    if (lanes[i]->toNode && lanes[i]->toNode->index == node) return true;
  return false;
}
