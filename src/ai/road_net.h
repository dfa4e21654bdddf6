#pragma once

#include <cstddef>
#include <cstdint>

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

class RoadNet {
 public:
  virtual ~RoadNet();
  // Frees the five arrays, zeroes the counts and sets the class limit back
  // to 1000.
  virtual void Clear();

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
// outside the arrays, or no memory; the network is then empty.
bool LoadRoadNet(const char* path);
