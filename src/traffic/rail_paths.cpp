#include "traffic/rail_paths.h"

#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "ai/road_net.h"
#include "frame/debug_log.h"
#include "frame/game_file.h"
#include "frame/math3d.h"
#include "frame/text_reader.h"
#include "state/scenario_records.h"

RailPath* RailPaths[kMaxRailPaths] = {};
int32_t RailPathCount = 0;

namespace {

constexpr uint32_t kRailMagic = 0x5241494C;  // "LIAR"

void FreePath(RailPath* p) {
  if (!p) return;
  delete[] p->Segments;
  delete p;
}

// Reads one "RAIL" file into `p`. Every edge must be one of the road
// network's.
bool LoadRailPath(const char* path, RailPath* p) {
  const RoadNet& net = RoadNetwork;
  if (net.segmentCount <= 0) return false;
  GameFile* f = OpenGameFile(path);
  if (!f) return false;
  uint8_t h[16];
  bool ok = ReadGameFile(f, h, 16) == 16;
  uint32_t magic = 0;
  int32_t names = 0, edges = 0;
  if (ok) {
    std::memcpy(&magic, h, 4);
    names = int16_t(h[4] | h[5] << 8);
    edges = int16_t(h[8] | h[9] << 8);
    ok = magic == kRailMagic && names >= 0 && names <= 256 && edges > 0 && edges <= kMaxRailEdges;
  }
  ok = ok && ReadGameFile(f, p->NameTable, uint32_t(names) * 2) == uint32_t(names) * 2;
  ok = ok && ReadGameFile(f, p->EdgeList, uint32_t(edges) * 2) == uint32_t(edges) * 2;
  CloseGameFile(f);
  for (int32_t k = 0; ok && k < edges; ++k) ok = p->EdgeList[k] >= 0 && p->EdgeList[k] < net.edgeCount;
  if (!ok) {
    DebugLog("Rail path %s: not a rail path of this road network\n", path);
    return false;
  }
  if (std::snprintf(p->PathName, sizeof p->PathName, "%s", path) >= int(sizeof p->PathName)) return false;
  p->NameCount = int16_t(names);
  p->EdgeCount = int16_t(edges);
  p->Segments = new (std::nothrow) RailSegment[size_t(edges) + 1];
  if (!p->Segments) return false;
  float total = 0;
  for (int32_t k = 0; k < edges; ++k) {
    const RoadEdge& e = net.edges[p->EdgeList[k]];
    const RoadSegment& s = net.segments[e.segment];
    RailSegment& r = p->Segments[k];
    std::memcpy(r.Start, s.start, sizeof(float) * 12);
    if (e.reversed) ReverseSplineSegment(r.Start, s.start);
    r.Length = HermiteLength(r, 9);
    r.RunDist = total;
    total += r.Length;
  }
  p->TotalLength = total;
  p->Closed = net.edges[p->EdgeList[0]].fromNode == net.edges[p->EdgeList[edges - 1]].toNode;
  RailSegment& closing = p->Segments[edges];
  if (p->Closed) {
    closing = p->Segments[0];
  } else {
    const RailSegment& last = p->Segments[edges - 1];
    for (int i = 0; i < 3; ++i) {
      closing.Start[i] = last.End[i];
      closing.End[i] = last.End[i] + last.EndTangent[i];
      closing.StartTangent[i] = closing.EndTangent[i] = last.EndTangent[i];
    }
    closing.Length = HermiteLength(closing, 9);
  }
  closing.RunDist = total;
  p->ParamRange = p->Closed ? float(edges) : float(edges) - 0.001f;
  return true;
}

bool LoadList(const char* scenarioName, const char* list) {
  char path[260];
  std::snprintf(path, sizeof path, "Scenarios\\%s\\V%i\\%s", scenarioName, ScenarioVariant, list);
  TextReader reader;
  if (!reader.Load(path)) return true;
  bool all = true;
  while (reader.NextLine()) {
    if (!reader.NextToken() || strcasecmp(reader.token, "#Track") != 0 || !reader.NextToken()) continue;
    const int n = std::snprintf(path, sizeof path, "Scenarios\\%s\\V%i\\Tracks\\%s", scenarioName,
                                ScenarioVariant, reader.token);
    if (n < 0 || size_t(n) >= sizeof(RailPath::PathName)) {
      all = false;
      continue;
    }
    bool known = false;
    for (int32_t i = 0; i < RailPathCount && !known; ++i)
      known = strcasecmp(RailPaths[i]->PathName, path) == 0;
    if (known) continue;
    if (RailPathCount >= kMaxRailPaths) {
      all = false;
      continue;
    }
    RailPath* p = new (std::nothrow) RailPath();
    if (p && LoadRailPath(path, p)) {
      RailPaths[RailPathCount++] = p;
    } else {
      FreePath(p);
      all = false;
    }
  }
  return all;
}

}  // namespace

float HermiteLength(const RailSegment& segment, int n) {
  float sum = 0;
  for (int k = 0; k < n; ++k) {
    float d[3];
    HermiteTangent(d, segment.Start, float(k) / float(n));
    sum += std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  }
  return sum / float(n);
}

bool LoadRailPathFiles(const char* scenarioName) {
  const bool helicopters = LoadList(scenarioName, "default.hli");
  const bool trains = LoadList(scenarioName, "default.trn");
  return helicopters && trains;
}

void FreeRailPaths() {
  for (int32_t i = 0; i < RailPathCount; ++i) {
    FreePath(RailPaths[i]);
    RailPaths[i] = nullptr;
  }
  RailPathCount = 0;
}
