#pragma once

// The traffic's lane graph: directed lanes laid along drivable curves (road
// segments, junction connectors, the pieces of split connectors and the
// carriers of parallel lanes), nodes where the curves meet with tables of
// which lane may follow which, one agent record per traffic car and one
// record per obstacle the obstacle tracker reports. Everything lives in one
// LaneGraph (GetLaneGraph), each record kind in a slot pool of its own, and
// every record is named by its slot index. The graph is built once per race
// from the road network (lane_build.cpp) and stays fixed until the traffic
// manager's Clear; what changes while a race runs is the agents, the lanes'
// occupant lists, the nodes' junction tables and the obstacle records.
//
// Threads: built on the race loader thread while the main thread waits,
// used on the main thread afterwards. No locks.

#include <climits>
#include <cstdint>
#include <map>
#include <memory>
#include <new>
#include <vector>

#include "ai/road_curve.h"
#include "frame/math3d.h"

class Ai2CarInterFace;
class IObstacleBase;
class ITrafficMain;
class LanePath;
struct PidController;
struct Lane;
struct LaneLink;
struct LaneNode;
struct TrafficAgent;

// ---- Slot pools --------------------------------------------------------------------

// Records by stable index. Every entry holds a used word and either the
// record (used) or the index of the next free slot (free); one entry more
// than the capacity is the end sentinel. A full pool grows to
// floor(1.5 x capacity) + 1 slots (0, 1, 2, 4, 7, 11, ...), its new slots
// chained free in increasing order. Iteration visits the used slots from
// firstUsed up to capacity.
template <class T>
class SlotPool {
 public:
  struct Entry {
    int32_t used = 0;
    int32_t nextFree = 0;  // while free
    T* record = nullptr;   // while used
  };

  SlotPool() { Reset(); }
  SlotPool(const SlotPool&) = delete;
  SlotPool& operator=(const SlotPool&) = delete;
  ~SlotPool() { FreeAll(); }

  // Stores `record` in the first free slot and returns its index; -1 (and
  // nothing stored) when `record` is null or the pool cannot grow.
  int32_t Take(T* record) {
    if (!record) return -1;
    if (freeHead == capacity && !Grow()) return -1;
    const int32_t index = freeHead;
    Entry& e = entries[index];
    freeHead = e.nextFree;
    e.used = 1;
    e.record = record;
    ++count;
    if (index < firstUsed) firstUsed = index;
    return index;
  }

  // Deletes the record in the slot and frees the slot: pushed on the free
  // list; the iteration start moves on when it was the first used one.
  void Release(int32_t index) {
    if (index < 0 || index >= capacity || !entries[index].used) return;
    Entry& e = entries[index];
    delete e.record;
    e.record = nullptr;
    e.used = 0;
    e.nextFree = freeHead;
    freeHead = index;
    --count;
    if (index == firstUsed) firstUsed = NextUsed(index);
  }

  // The record in a used slot, else null.
  T* Get(int32_t index) const {
    return index >= 0 && index < capacity && entries[index].used ? entries[index].record : nullptr;
  }
  // The first used slot at or after `index`, or capacity.
  int32_t NextUsed(int32_t index) const {
    if (index < 0) index = 0;
    while (index < capacity && !entries[index].used) ++index;
    return index;
  }
  int32_t Begin() const { return NextUsed(firstUsed); }
  int32_t End() const { return capacity; }

  // Deletes every record and empties the pool (capacity 0, one zeroed entry).
  void FreeAll() {
    if (entries)
      for (int32_t i = 0; i < capacity; ++i)
        if (entries[i].used) delete entries[i].record;
    Reset();
  }

  // Calls f(record) for every used slot in increasing index.
  template <class F>
  void ForEach(F&& f) const {
    for (int32_t i = Begin(); i < capacity; i = NextUsed(i + 1)) f(*entries[i].record);
  }

  std::unique_ptr<Entry[]> entries;
  int32_t count = 0;
  int32_t capacity = 0;
  int32_t freeHead = 0;
  int32_t firstUsed = 0;

 private:
  void Reset() {
    entries.reset(new (std::nothrow) Entry[1]);
    count = capacity = freeHead = firstUsed = 0;
  }
  bool Grow() {
    const int64_t grown = int64_t(capacity) * 3 / 2 + 1;
    if (grown > INT32_MAX - 1) return false;
    const int32_t n = int32_t(grown);
    std::unique_ptr<Entry[]> bigger(new (std::nothrow) Entry[size_t(n) + 1]);
    if (!bigger) return false;
    for (int32_t i = 0; i < capacity; ++i) bigger[i] = entries[i];
    for (int32_t i = capacity; i < n; ++i) bigger[i].nextFree = i + 1;
    freeHead = capacity;
    capacity = n;
    entries = std::move(bigger);
    return true;
  }
};

// ---- Records -----------------------------------------------------------------------

// A link's cubic Hermite curve (start, end, start tangent, end tangent: the
// road curve of ai/road_curve.h) and its arc length, the mean length of the
// derivative at t = 0, 1/64, ..., 63/64.
struct LinkCurve {
  float points[12] = {};
  float length = 0;

  const float* start() const { return points; }
  Vec3 At(float t) const { return RoadCurvePoint(points, t); }
  Vec3 Derivative(float t) const { return RoadCurveDerivative(points, t); }
};

// A lane the build creates on a link, in creation order; FinishLink orders
// the link's lanes from these and frees them.
struct LaneSlot {
  int32_t lane = -1;
  int32_t direction = 0;
  float lateralOffset = 0;
  uint8_t flag1 = 0, flag2 = 0;  // 1 for road and connector lanes
};

// One drivable curve.
struct LaneLink {
  uint8_t multiLaneOneWay = 0;  // two or more lanes, all one way
  uint8_t threeLaneOneWay = 0;  // exactly three lanes, all one way
  float yieldRange = 0, wideYieldRange = 0;
  std::vector<Lane*> lanes;  // by lateral offset (FinishLink)
  LaneNode* startNode = nullptr;
  LaneNode* endNode = nullptr;
  LinkCurve curve;
  uint8_t noSpawn = 0;  // a restricted road segment
  int32_t index = -1;
  uint8_t subkind = 0;  // low byte of the segment's subkind; 3 on connector links
  std::vector<LaneSlot> laneSlots;
  Vec3 samplePoints[9] = {};  // t = 0, 0.125, ..., 1 (FinishLink)
};

// One direction of travel along a link.
struct Lane {
  // Parameters are normalised by direction: along the curve (0) a tEnd of 0
  // or less becomes 1 and a tStart of 1 or more becomes 0; against it (1) a
  // tEnd of 1 or more becomes 0 and a tStart of 0 or less becomes 1.
  Lane(bool isConnector, float lateralOffset, LaneLink* link, int32_t turnKind, int32_t direction,
       float speed, float tStart, float tEnd, bool restricted);

  LaneLink* link = nullptr;
  int32_t index = -1;
  int32_t direction = 0;  // 0 along the curve (t rising), 1 against it
  float lateralOffset = 0;
  float speed = 0;  // m/s
  float tStart = 0, tEnd = 1;
  uint8_t isConnector = 0;
  LaneNode* fromNode = nullptr;
  LaneNode* toNode = nullptr;
  std::vector<TrafficAgent*> occupants;  // rearmost first
  Lane* neighbourA = nullptr;            // beside it, relative to its direction of travel
  Lane* neighbourB = nullptr;
  uint8_t endsAtJunction = 0;  // no unique plain successor
  uint8_t noSuccessor = 0;
  Lane* prevLane = nullptr;  // the unique predecessor and successor
  Lane* nextLane = nullptr;
  int32_t turnKind = 0;
  uint8_t restricted = 0;
  uint8_t isStraight = 0;

  float CurveLength() const;
  // t is ahead of u in the lane's direction of travel.
  bool Ahead(float t, float u) const { return direction == 0 ? t > u : t < u; }
};

// A move from one lane into the next at a node: in a successor list `lane`
// is the target, in a predecessor list the source. `conflicts` lists the
// target lanes of the node's other moves that cross or merge into this one.
struct LaneTransition {
  int32_t lane = -1;
  int32_t reserved = -1;
  int32_t kind = 0;  // turn kind; 0 for a plain pass-through
  std::vector<int32_t> conflicts;
};

// An agent's chosen move at a node.
struct TransitionChoice {
  const LaneTransition* transition = nullptr;
  int32_t targetLane = -1;
};

// A point where links meet. The transition lists are built once and stay
// as they are until the graph is cleared (choices point into them).
struct LaneNode {
  std::map<int32_t, std::vector<LaneTransition>> successors;    // entering lane -> moves
  std::map<int32_t, std::vector<LaneTransition>> predecessors;  // leaving lane -> moves into it
  int32_t index = -1;
  uint8_t mergeJunction = 0;  // parallel-lane junction
  // Only while the graph is built.
  std::map<float, Lane*> outgoingByOffset, incomingByOffset;
  std::map<int32_t, std::vector<int32_t>> occupiedTargets;  // target lane -> agents driving into it
  std::vector<LaneLink*> links;                             // in creation order
  uint8_t simple = 1;                           // cleared at three links or two predecessors of a lane
  std::map<int32_t, TransitionChoice> choices;  // agent -> its chosen move
};

// An obstacle the tracker reported: `active` when it blocks traffic as a
// foreign object (not a traffic car, nor a trailer coupled to one).
struct LaneObstacle {
  int32_t index = -1;
  uint8_t active = 0;
  IObstacleBase* obstacle = nullptr;
  uint8_t reserved8 = 0;
  int32_t reserved32 = -1;
};

// The holder of a traffic car's driving interface (the agent owns it).
struct TrafficCarHolder {
  Ai2CarInterFace* car = nullptr;
};

// The driver of one traffic car. The graph owns the record; the driving
// step owns most of its fields.
struct TrafficAgent {
  explicit TrafficAgent(std::unique_ptr<TrafficCarHolder> holder);
  ~TrafficAgent();

  uint32_t debugColour = 0xFFFFFFFF;
  int32_t pendingConnector = -1;  // connector lane chosen for the junction ahead
  uint8_t laneChangeA = 0, laneChangeB = 0;
  float debugValues[3] = {};  // lateral offset, stop distance, swerve value
  float junctionWaitSeconds = 0;
  int32_t lastConnector = -1;
  float lightMassFactor = 1;
  std::unique_ptr<TrafficCarHolder> car;  // null for a car slot without a body
  std::unique_ptr<PidController> steerPid, throttlePid, brakePid;
  std::unique_ptr<LanePath> path;
  float lookAhead = 12;
  float carOffset = 0;
  TrafficAgent* leader = nullptr;
  int32_t index = -1;
  int32_t ownObstacle = -1, trailerObstacle = -1;
  uint8_t stoppedForGood = 0;
  float offLaneSeconds = 0;
  int32_t junctionNode = -1;
  uint8_t inJunction = 0;
  float t = 0, lookT = 0;
  Lane* currentLane = nullptr;
  Lane* previousLane = nullptr;
  float speedFactor = 1, brakeZoneFactor = 2, curveFactor = 1, headway = 3;
  float smoothedThrottle = 0;
  float sideOffset = 0;
  uint8_t laneChanging = 0;
  float yieldSeconds = 0;
  float standstillGap = 0;
  float flashSeconds = 0;
  uint8_t flashOn = 0;
  uint8_t hornOn = 0;
  float hornSeconds = 0, hornPause = 0;
  uint8_t active = 0;
  std::vector<Lane*> registeredLanes;

  Ai2CarInterFace* Car() const { return car ? car->car : nullptr; }
};

// ---- The graph ---------------------------------------------------------------------

// An obstacle as it stood when the agents' update began (their cars and
// every other obstacle hold still while the agents decide): its pose,
// velocity, kind and box (a train's widened), read once for all agents.
struct ObstacleSpot {
  LaneObstacle* record = nullptr;
  Vec3 position{0, 0, 0}, velocity{0, 0, 0};
  Mat3 axes{};
  float box[6] = {};
  int32_t kind = 0;
  // Set when the box holds its origin and its axes turn no direction to
  // nothing: a ray from the origin then always meets the box's outline,
  // never farther than `reachBound`.
  uint8_t solid = 0;
  float reachBound = 0;
};

// A spot of the active list, with what the range test reads, side by side.
struct ActiveObstacleSpot {
  Vec3 position{0, 0, 0};
  int32_t spot = -1;
  const LaneObstacle* record = nullptr;
};

struct LaneGraph {
  SlotPool<LaneLink> links;
  SlotPool<Lane> lanes;
  SlotPool<TrafficAgent> agents;
  SlotPool<LaneNode> nodes;
  SlotPool<LaneObstacle> obstacles;
  ITrafficMain* owner = nullptr;  // the manager that built it
  int32_t spawnScanCursor = 0;    // slot in `links` where the spawn scan resumes
  int32_t spawnScanEnd = 0;
  // Every obstacle record in slot order with its position, taken at the
  // start of UpdateTrafficAgents and dropped at its end; the obstacle
  // queries of the agents read positions from it, `active` from the record.
  std::vector<ObstacleSpot> obstacleSpots;
  // The spots whose record is active, in slot order: those active when the
  // spots were taken and those made active since (SetLaneObstacleActive).
  // Most records are traffic cars', active only inside a junction, so a
  // query need not look at every spot.
  std::vector<ActiveObstacleSpot> activeObstacleSpots;
  std::vector<int32_t> obstacleSpotOfRecord;  // by record slot; -1: none
  bool obstacleSpotsValid = false;

  Lane* LaneAt(int32_t index) const { return lanes.Get(index); }
};

// The one graph, created empty on first use; null only without memory.
LaneGraph* GetLaneGraph();
// The graph when it exists, without creating it.
LaneGraph* ExistingLaneGraph();
// Frees every record of the graph (agents, links, nodes, lanes, obstacles,
// in that order) and then the graph itself; the next GetLaneGraph makes a
// new, empty one.
void DeleteLaneGraph();

// Adds a record; each returns the new index, or -1 without memory (nothing
// is stored then).
int32_t AddLaneNode(LaneGraph& g);
int32_t AddLink(LaneGraph& g, int32_t startNode, int32_t endNode, const float* curve, bool noSpawn,
                uint8_t subkind);
// A lane on the link (not a connector), registered in the offset maps of
// the node where it starts (tStart exactly 0 or 1) and where it ends (tEnd
// exactly 0 or 1), and listed in the link's lane slots.
int32_t AddLane(LaneGraph& g, LaneLink* link, int32_t turnKind, bool restricted, float lateralOffset,
                int32_t direction, float speed, float tStart, float tEnd, uint8_t slotFlag1,
                uint8_t slotFlag2);
// A connector lane through `node`: a link from the node to itself on the
// curve and one lane on it from tStart to 1, joined to fromLane and toLane
// by two transitions of the turn kind.
int32_t AddConnectorLane(LaneGraph& g, LaneNode* node, const float* curve, int32_t fromLane, int32_t toLane,
                         int32_t turnKind, float speed, float tStart);
int32_t AddTrafficAgent(LaneGraph& g, std::unique_ptr<TrafficCarHolder> holder);
int32_t AddLaneObstacle(LaneGraph& g, IObstacleBase* obstacle, bool active);
// Appends the move fromLane -> toLane to the node's successor list of
// fromLane and its predecessor list of toLane; the node stops being simple
// at three links or once some lane has two predecessors there.
bool AddTransition(LaneNode& node, int32_t fromLane, int32_t toLane, int32_t kind);
// Enter a lane in the node's offset maps under `offset` (a later lane with
// the same key replaces an earlier one). At a node of exactly two links that
// both end or both start at one node, a key the outgoing map already holds
// is negated first, so lanes with the same offset on the two links stay
// apart.
void RegisterOutgoingLane(LaneNode& node, Lane* lane, float offset);
void RegisterIncomingLane(LaneNode& node, Lane* lane, float offset);
// The two curves' polylines through t = 0, 0.25, ..., 1 cross on the
// ground plane (pieces nearly parallel are passed over).
bool CurvesIntersect(const float* a, const float* b);
// What the finish pass did, for the build's log line.
struct LaneFinishCounts {
  int32_t passThrough = 0, conflicts = 0, deadEnds = 0;
};
// The build's finish pass: every link finished, then every node (lanes
// joined straight through two-link nodes, offset maps freed, crossing moves
// found at junctions), then every lane; the spawn scan starts at the first
// link.
LaneFinishCounts FinishLaneGraph(LaneGraph& g);
// Frees every record of the five pools and empties them.
void FreeLaneGraphRecords(LaneGraph& g);
// Deletes the obstacle record and frees its slot.
void ReleaseObstacleSlot(LaneGraph& g, int32_t index);

int32_t CountActiveAgents(const LaneGraph& g);
// The agents' update reads every obstacle's spot once (TakeObstacleSpots)
// and drops them when all have driven (DropObstacleSpots). While the spots
// are taken, an obstacle record is made active only through
// SetLaneObstacleActive, so the queries see it.
void TakeObstacleSpots(LaneGraph& g);
void DropObstacleSpots(LaneGraph& g);
void SetLaneObstacleActive(LaneGraph& g, int32_t index, uint8_t active);
// The driving step for every active agent, in slot order.
void UpdateTrafficAgents(LaneGraph& g, float dt);
// Every agent taken out of traffic (DeactivateAgent), in slot order.
void ResetTrafficAgents(LaneGraph& g);
// Appends every active obstacle record within 1700 units of `point` (in
// slot order); returns the list's length.
int32_t CollectObstaclesNear(const LaneGraph& g, const Vec3& point, std::vector<LaneObstacle*>& out);
Vec3 GetObstaclePosition(const LaneObstacle& o);
// The obstacle's spot as it stands now (a record without an obstacle
// stands at the origin with an empty box).
void FillObstacleSpot(ObstacleSpot& spot, LaneObstacle& o);
// Appends the spots of every active obstacle within 1700 units of `point`
// (in slot order); returns the list's length. Live reads outside the
// agents' update.
int32_t CollectObstacleSpotsNear(LaneGraph& g, const Vec3& point, std::vector<ObstacleSpot>& live,
                                 std::vector<const ObstacleSpot*>& out);
// Scales (x, z) to length 1 in place and returns the former length; a zero
// vector stays as it is and gives 0.
float Normalize2D(float* v);
// The car's horn off, then the agent stops for good.
void StopTrafficAgentForGood(LaneGraph& g, int32_t agentIndex);

// ---- Lane queries ------------------------------------------------------------------

// The link's sample points, lane order by offset, side neighbours, flags
// and yield ranges; frees its lane slots.
void FinishLink(LaneLink& link);
// Straightness, unique successor and predecessor, dead ends (a lane with
// no successor is shortened to 60 % of its span and marked).
void FinishLane(Lane& lane);
// The first lane whose offset equals `offset` exactly, or null.
Lane* FindLaneByOffset(const std::vector<Lane*>& lanes, float offset);

// Occupant lists (rearmost first) and the agent's registered lanes.
void AddAgent(Lane& lane, TrafficAgent& agent);
void RemoveAgent(TrafficAgent& agent, Lane& lane);
void UnregisterAgentFromLanes(TrafficAgent& agent, Lane* keep);
TrafficAgent* AgentAhead(const Lane& lane, float t, bool hop);
TrafficAgent* AgentBehind(const Lane& lane, float t, bool hop);
TrafficAgent* LastAgent(const Lane& lane);

// The length left on the lane from t (-1: its start) to its end.
float LengthToLaneEnd(const Lane& lane, float t);
// The length from t (-1: the lane's start) to the end of the chain of
// unique successors (at most 32 lanes deep from `depth`).
float RemainingLength(const Lane& lane, float t, int depth);
// The node index where the lane's chain of unique successors meets a
// junction, or -1 (also when the chain runs on for more than 16 lanes).
int32_t JunctionNodeAhead(const Lane& lane);
// An agent ahead of t on the lane plans to end at node `node`.
bool AnyAheadBoundFor(const Lane& lane, float t, int32_t node);
// Distance along the lanes to the nearest agent ahead of (behind) t; t
// becomes its t and `agent` it. 3.4028235e38 when there is none.
float DistanceToAgentAhead(const Lane* lane, float& t, TrafficAgent*& agent);
float DistanceToAgentBehind(const Lane* lane, float& t, TrafficAgent*& agent);
// Where a car on the lane stands at curve parameter t: the curve's point
// moved sideways (along (tangent.z, 0, -tangent.x)) by the lane's offset.
Vec3 LanePoint(const Lane& lane, float t);
// A curve parameter on the lane where the agent's car may appear, or -1.
float FindSpawnT(const LaneGraph& g, TrafficAgent& agent, Lane& lane);

// ---- Junction tables ---------------------------------------------------------------

const std::vector<LaneTransition>* GetSuccessorList(const LaneNode& node, const Lane& lane);
const std::vector<LaneTransition>* GetPredecessorList(const LaneNode& node, const Lane& lane);
LaneLink* OtherLinkAtNode(const LaneNode& node, const LaneLink* link);
bool IsChainStart(const LaneNode& node, const Lane& lane);
bool HasSingleConflictingSuccessor(const LaneNode& node, const Lane& lane);
// Picks the lane to follow `lane` at the node and records the choice;
// -1 (and nothing recorded) when the lane has no move there or, with
// mustBeFree, every move is blocked.
int32_t ChooseNextLane(LaneGraph& g, LaneNode& node, TrafficAgent& agent, const Lane& lane, bool mustBeFree);
std::vector<const LaneTransition*> FilterFreeTransitions(const LaneNode& node,
                                                         const std::vector<LaneTransition>& transitions);
bool IsTransitionBlocked(const LaneNode& node, const LaneTransition& transition);
int32_t FindWaitingPriorityTransition(const std::vector<int32_t>& conflicts, const LaneNode& node,
                                      int32_t kind);
// -1 when the agent may drive its chosen move now (it is then marked as
// driving it), else the target lane of the move it waits for.
int32_t EnterJunction(LaneNode& node, const TrafficAgent& agent);
void LeaveJunction(LaneNode& node, const TrafficAgent& agent);
