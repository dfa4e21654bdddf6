#pragma once

#include <cstddef>
#include <cstdint>

#include "state/road_pos.h"

// The road network of the loaded scenario ("Tracks\Roads.net"): junction
// nodes, road segments (cubic Hermite curves with lanes and a lane profile),
// the edges that run along the segments in one direction each, the
// lane-to-lane connectors and the segment-to-segment transitions through
// junctions. The records in memory are the records of the file; positions
// are world units. Every field lies at its natural alignment, so the
// structs match the file's layout byte for byte (checked below).

struct RoadNode {
  float position[3];
  int16_t firstEdge;  // the node's edges are the run firstEdge .. firstEdge + edgeCount - 1
  int16_t edgeCount;
  int16_t connectorCount;
  int16_t firstConnector;
  int16_t transitionCount;
  int16_t firstTransition;
};
static_assert(sizeof(RoadNode) == 24);

struct RoadEdge {
  int16_t fromNode;
  int16_t toNode;
  float length;
  int16_t segment;
  int16_t reversed;  // non-zero: runs the segment from its end to its start
  uint8_t unread12[2];
  int16_t category;
  uint8_t unread16[4];
  float classValue;  // the path search skips the edge above the network's class limit
  uint8_t unread24[12];
  float cost;  // negative: closed
};
static_assert(sizeof(RoadEdge) == 40 && offsetof(RoadEdge, cost) == 36);

struct RoadLane {
  float laneValueA;  // lateral offset from the curve
  uint8_t present;
  uint8_t againstSegment;
  uint8_t laneKind;
  uint8_t unread7;
  uint32_t laneKey;  // segment x 65536 + slot
  float laneValueB;  // traffic speed
  uint8_t unread16[12];
};
static_assert(sizeof(RoadLane) == 28);

struct RoadSegment {
  int16_t nodeA;  // at t = 0
  int16_t nodeB;  // at t = 1
  float start[3];
  float end[3];
  float startTangent[3];
  float endTangent[3];
  float length;
  float boundsMin[3];
  float boundsMax[3];
  int16_t kind;  // 0 and 1: roads cars drive
  int16_t subkind;
  uint8_t unread84[6];
  int16_t restricted;
  float sideValueStart;
  float sideValueEnd;
  uint8_t unread100[4];
  float speedLimit;  // m/s, 0 none
  float speedHint;
  uint8_t unread112[8];
  RoadLane lanes[3];
  float profile[8][6];  // lane profile at t = 0, 1/7, ... 1
};
static_assert(sizeof(RoadSegment) == 396);
static_assert(offsetof(RoadSegment, restricted) == 90 && offsetof(RoadSegment, lanes) == 120 &&
              offsetof(RoadSegment, profile) == 204);

struct RoadConnector {
  uint32_t fromLane;
  uint32_t toLane;
  float start[3];
  float end[3];
  float startTangent[3];
  float endTangent[3];
  uint8_t unread56[4];
  float connectorValue;
  uint8_t unread64[4];
  int16_t connectorFlag;
  uint8_t yieldFlag;
  uint8_t unread71;
  float junctionValue;
  uint8_t unread76[8];
};
static_assert(sizeof(RoadConnector) == 84 && offsetof(RoadConnector, junctionValue) == 72);

struct RoadTransition {
  int16_t segmentA;
  int16_t segmentB;
  float start[3];
  float end[3];
  float startTangent[3];
  float endTangent[3];
  float tOnA;
  float tOnB;
  float length;
  int16_t flagA;
  int16_t flagB;
  float limits[7][2];
  uint8_t unread124[4];
};
static_assert(sizeof(RoadTransition) == 128 && offsetof(RoadTransition, limits) == 68);

// The most edges a found path may have (its node list holds one more).
constexpr int kMaxPathEdges = 253;

class RoadNet {
 public:
  virtual ~RoadNet();
  // Frees the five arrays, zeroes the counts and sets the class limit back
  // to 1000.
  virtual void Clear();

  // A* search from `start` to `goal` over the edges whose class is not above
  // classLimit and whose cost is not negative, with the straight-line
  // distance to the goal as estimate. Writes the nodes of the path (start
  // first) into `nodePath` and, when given, the edges between them into
  // `edgePath`; returns the node count (1 for start == goal), or 0 when
  // there is no path, it would have more than kMaxPathEdges edges, or a node
  // is not one of the network's. Allocates nothing for networks of up to
  // 2048 nodes.
  int FindPath(int start, int goal, int16_t* nodePath, int16_t* edgePath) const;
  // The first edge of `from` that leads to `to`, or -1 when there is none.
  int FindEdge(int from, int to) const;
  // The segment of kind 0 or 1 nearest to `point` (height differences count
  // three times) among the segments of `edgeList` (count above 0) or all
  // segments; -1 when none qualifies. With `tOut`, the Newton-refined curve
  // parameter on it, within 0 .. 1 (left alone when -1 is returned).
  int FindNearestSegment(const float* point, const int16_t* edgeList, int listCount, float* tOut) const;

  int32_t nodeCount = 0;
  int32_t edgeCount = 0;
  int32_t segmentCount = 0;
  int32_t connectorCount = 0;
  int32_t transitionCount = 0;
  RoadEdge* edges = nullptr;
  RoadSegment* segments = nullptr;
  RoadNode* nodes = nullptr;
  RoadConnector* connectors = nullptr;
  RoadTransition* transitions = nullptr;
  float classLimit = 1000.0f;
};

class RoadNetEng : public RoadNet {};

// The one road network.
extern RoadNetEng RoadNetwork;

// Reads a "Roads.net" file into RoadNetwork (cleared first). False on a
// missing file, a wrong magic or version, a zero node, segment or edge
// count, a file that does not hold its records, a record index that points
// outside the arrays, a node whose run of edges holds one that starts at
// another node, or no memory; the network is then empty (logged with the
// file's name).
bool LoadRoadNet(const char* path);

// ---- Road positions (RoadPos, state/road_pos.h) -------------------------------

// Newton projection of `point` onto the position's segment from its t, with
// the position's damping kept across calls; t is not clamped. Sets t,
// stepFactor, curvePoint and distance. Nothing for an unknown segment.
void RefineRoadPos(RoadPos& pos, const float* point);
// Keeps the position current for a point moving with unit `heading`: the
// current segment while the point stays on it, else the best edge on at the
// junction ahead (or the planned next edge), else (at most once a second of
// FrameTime) the nearest segment of the whole network.
void UpdateRoadPos(RoadPos& pos, const float* point, const float* heading);
// True when `v` points forward along the position's segment at its t.
bool IsAlongSegmentDirection(const RoadPos& pos, const float* v);
// The four lateral offsets of the segment's lane profile at t (outer
// negative edge, two inner boundaries, outer positive edge); seen against
// the segment (`against`) mirrored: left and right swap and change sign.
void SampleLaneProfile(int segment, bool against, float t, float* out);
