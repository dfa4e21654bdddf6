/*
 * Loads the road network into the one global object and refuses a file whose records could send a
 * later index outside the arrays. The loader empties the network, checks the header, reads the
 * five arrays in file order and then walks their cross references. The first failure found leaves
 * a reason text, which is logged before the network is emptied again. Queries can then follow
 * indices from record to record.
 */
#include "ai/road_net.h"

#include <cstring>
#include <new>

#include "frame/debug_log.h"
#include "frame/game_file.h"

RoadNetEng RoadNetwork;

namespace {

constexpr uint32_t kRoadNetMagic = 0x52444E54;  // "TNDR"
constexpr uint32_t kRoadNetVersion = 0x0001000A;
constexpr uint32_t kHeaderSize = 48;
constexpr int32_t kMaxRecords = 32767;  // records name each other with 16-bit indices

// Null means a count of zero as well as a failure, so the caller tells them apart by the count.
// The size is compared with what is left before allocating, so an oversized count costs no memory.
template <class T>
T* ReadArray(GameFile* f, int32_t count) {
  if (count <= 0) return nullptr;
  const uint64_t bytes = uint64_t(count) * sizeof(T);
  if (bytes > f->left) return nullptr;
  T* records = new (std::nothrow) T[size_t(count)];
  if (!records) return nullptr;
  if (ReadGameFile(f, records, uint32_t(bytes)) != bytes) {
    delete[] records;
    return nullptr;
  }
  return records;
}

bool InRange(int32_t index, int32_t count) {
  return index >= 0 && index < count;
}

// An empty run passes whatever its first index is. With size 32, first 30 and count 2 pass, while
// count 3 reaches 33 and fails.
bool RunInRange(int32_t first, int32_t count, int32_t size) {
  return count == 0 || (first >= 0 && count > 0 && first + count <= size);
}

// The high half is the segment, the low half one of three slots: 0x00050002 is slot 2 of segment 5
// and needs at least six segments.
bool LaneKeyInRange(uint32_t key, int32_t segments) {
  return int64_t(key >> 16) < segments && (key & 0xFFFF) < 3;
}

// The first record that names a record outside the arrays, or null.
const char* BadReference(const RoadNet& n) {
  for (int32_t i = 0; i < n.nodeCount; ++i) {
    const RoadNode& r = n.nodes[i];
    // Has to come before the loop below, which indexes the edges by this run. FindPath walks back
    // through fromNode, so an edge listed under another node would lead it astray.
    if (!RunInRange(r.firstEdge, r.edgeCount, n.edgeCount)) return "a node's edges";
    for (int32_t e = r.firstEdge; e < r.firstEdge + r.edgeCount; ++e)
      if (n.edges[e].fromNode != i) return "a node's edge that starts at another node";
    if (!RunInRange(r.firstConnector, r.connectorCount, n.connectorCount)) return "a node's connectors";
    if (!RunInRange(r.firstTransition, r.transitionCount, n.transitionCount)) return "a node's transitions";
  }
  for (int32_t i = 0; i < n.edgeCount; ++i) {
    const RoadEdge& e = n.edges[i];
    if (!InRange(e.fromNode, n.nodeCount) || !InRange(e.toNode, n.nodeCount)) return "an edge's nodes";
    if (!InRange(e.segment, n.segmentCount)) return "an edge's segment";
  }
  for (int32_t i = 0; i < n.segmentCount; ++i) {
    const RoadSegment& s = n.segments[i];
    if (!InRange(s.nodeA, n.nodeCount) || !InRange(s.nodeB, n.nodeCount)) return "a segment's nodes";
  }
  for (int32_t i = 0; i < n.connectorCount; ++i) {
    const RoadConnector& c = n.connectors[i];
    if (!LaneKeyInRange(c.fromLane, n.segmentCount) || !LaneKeyInRange(c.toLane, n.segmentCount))
      return "a connector's lanes";
  }
  for (int32_t i = 0; i < n.transitionCount; ++i) {
    const RoadTransition& t = n.transitions[i];
    if (!InRange(t.segmentA, n.segmentCount) || !InRange(t.segmentB, n.segmentCount))
      return "a transition's segments";
  }
  return nullptr;
}

}  // namespace

RoadNet::~RoadNet() {
  Clear();
}

// Deleting null does nothing, so this also works on an empty or half-read network and can run
// twice.
void RoadNet::Clear() {
  delete[] edges;
  delete[] segments;
  delete[] nodes;
  delete[] connectors;
  delete[] transitions;
  edges = nullptr;
  segments = nullptr;
  nodes = nullptr;
  connectors = nullptr;
  transitions = nullptr;
  nodeCount = edgeCount = segmentCount = connectorCount = transitionCount = 0;
  classLimit = 1000.0f;
}

bool LoadRoadNet(const char* path) {
  RoadNet& net = RoadNetwork;
  // Comes before the file is opened, so even a missing file drops the old network, and pointers
  // into its arrays go stale.
  net.Clear();
  GameFile* f = OpenGameFile(path);
  if (!f) return false;
  uint8_t header[kHeaderSize];
  const char* why = nullptr;
  uint32_t words[7];
  if (ReadGameFile(f, header, kHeaderSize) != kHeaderSize) {
    why = "header cut short";
  } else {
    std::memcpy(words, header, sizeof(words));
    if (words[0] != kRoadNetMagic || words[1] != kRoadNetVersion)
      why = "not a road network of this version";
    else if (words[2] == 0 || words[3] == 0 || words[4] == 0)
      why = "no nodes, segments or edges";
    else
      for (int i = 2; i < 7; ++i)
        if (words[i] > uint32_t(kMaxRecords)) why = "more than 32767 records of a kind";
  }
  if (!why) {
    net.nodes = ReadArray<RoadNode>(f, int32_t(words[2]));
    net.segments = ReadArray<RoadSegment>(f, int32_t(words[3]));
    net.edges = ReadArray<RoadEdge>(f, int32_t(words[4]));
    net.connectors = ReadArray<RoadConnector>(f, int32_t(words[5]));
    net.transitions = ReadArray<RoadTransition>(f, int32_t(words[6]));
    // A count stays 0 where its array is null, so it never promises records that were not read.
    net.nodeCount = net.nodes ? int32_t(words[2]) : 0;
    net.segmentCount = net.segments ? int32_t(words[3]) : 0;
    net.edgeCount = net.edges ? int32_t(words[4]) : 0;
    net.connectorCount = net.connectors ? int32_t(words[5]) : 0;
    net.transitionCount = net.transitions ? int32_t(words[6]) : 0;
    if (!net.nodes || !net.segments || !net.edges || (words[5] > 0 && !net.connectors) ||
        (words[6] > 0 && !net.transitions))
      why = "records cut short (or no memory)";
    else
      why = BadReference(net);
  }
  CloseGameFile(f);
  if (why) {
    DebugLog("Road network %s: %s\n", path, why);
    net.Clear();
    return false;
  }
  return true;
}
