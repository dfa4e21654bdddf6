/*
 * Turns lists of road edges into chains of curves with running arc lengths, and walks along those
 * chains by distance. LoadRailPathFiles reads two scenario lists, and each accepted track goes
 * through LoadRailPath into the shared RailPaths table, which owns it until FreeRailPaths. The
 * road network must be loaded first, because the curves come from its edges; they are copied, so a
 * finished path holds its own. RailParamAtDistance then works on a finished path alone.
 */
#include "traffic/rail_paths.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "ai/road_curve.h"
#include "ai/road_net.h"
#include "frame/byte_reader.h"
#include "frame/debug_log.h"
#include "frame/game_file.h"
#include "frame/math3d.h"
#include "state/scenario_records.h"

RailPath* RailPaths[kMaxRailPaths] = {};
int32_t RailPathCount = 0;
TextReader HeliPathReader;
TextReader TrainPathReader;

namespace {

constexpr uint32_t kRailMagic = 0x5241494C;  // "LIAR"

void FreePath(RailPath* p) {
  if (!p) return;
  delete[] p->Segments;
  delete p;
}

bool Reject(const char* path, const char* why) {
  DebugLog("Rail path %s: %s; not loaded\n", path, why);
  return false;
}

Vec3 PointAt(const RailSegment& s, float t) {
  return RoadCurvePoint(s.Start, t);
}

float SpeedAt(const RailSegment& s, float t) {
  return Length(RoadCurveDerivative(s.Start, t));
}

// Loads the paths one list names.
bool LoadListed(TextReader& reader, const char* scenarioName) {
  bool all = true;
  char path[260];
  while (reader.NextLine()) {
    if (!reader.NextToken() || strcasecmp(reader.token, "#Track") != 0 || !reader.NextToken()) continue;
    char tracks[128];
    std::snprintf(tracks, sizeof tracks, "Scenarios\\%s\\V%i\\Tracks", scenarioName, ScenarioVariant);
    if (!AcceptGameTreeName(reader.name, tracks, reader.token)) {
      all = false;
      continue;
    }
    const int n = std::snprintf(path, sizeof path, "Scenarios\\%s\\V%i\\Tracks\\%s", scenarioName,
                                ScenarioVariant, reader.token);
    // The bound is the 256-byte PathName, not the larger local buffer: 255 characters fit with the
    // terminator, 256 are refused.
    if (n < 0 || size_t(n) >= sizeof(RailPath::PathName)) {
      DebugLog("Rail path list of %s: the path of \"%s\" is too long; not loaded\n", scenarioName,
               reader.token);
      all = false;
      continue;
    }
    // A track named twice, or by both lists, is shared and does not count as a failure.
    if (FindRailPath(path)) continue;
    if (RailPathCount >= kMaxRailPaths) {
      DebugLog("Rail path %s: more than %d paths; not loaded\n", path, kMaxRailPaths);
      all = false;
      continue;
    }
    RailPath* p = new (std::nothrow) RailPath();
    // The count grows only after a full load, so every slot below RailPathCount holds a usable
    // path.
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

bool LoadRailPath(const char* path, RailPath* p) {
  const RoadNet& net = RoadNetwork;
  if (net.segmentCount <= 0) return Reject(path, "no road network");
  if (std::strlen(path) >= sizeof p->PathName) return Reject(path, "path too long");
  GameFile* f = OpenGameFile(path);
  if (!f) return false;
  uint8_t h[16];
  const char* why = nullptr;
  int32_t names = 0, edges = 0;
  if (ReadGameFile(f, h, 16) != 16) {
    why = "header cut short";
  } else {
    const ByteReader header(h);
    const uint32_t magic = header.U32(0);
    names = header.S16(4);  // the low 16 bits of each count
    edges = header.S16(8);
    if (magic != kRailMagic)
      why = "not a rail path";
    else if (names < 0 || names > kMaxRailNames)
      why = "name table outside 0 .. 256 entries";
    else if (edges <= 0 || edges > kMaxRailEdges)
      why = "edge list outside 1 .. 256 edges";
    else if (ReadGameFile(f, p->NameTable, uint32_t(names) * 2) != uint32_t(names) * 2 ||
             ReadGameFile(f, p->EdgeList, uint32_t(edges) * 2) != uint32_t(edges) * 2)
      why = "file cut short";
  }
  CloseGameFile(f);
  // Checked here because the loop below indexes net.edges with these numbers.
  for (int32_t k = 0; !why && k < edges; ++k)
    if (p->EdgeList[k] < 0 || p->EdgeList[k] >= net.edgeCount) why = "an edge the road network lacks";
  if (why) return Reject(path, why);
  std::snprintf(p->PathName, sizeof p->PathName, "%s", path);
  p->NameCount = int16_t(names);
  p->EdgeCount = int16_t(edges);
  p->Segments = new (std::nothrow) RailSegment[size_t(edges) + 1];
  if (!p->Segments) return Reject(path, "no memory");

  // Each edge's road curve, turned round for an edge that runs its segment
  // backwards.
  float total = 0;
  for (int32_t k = 0; k < edges; ++k) {
    const RoadEdge& e = net.edges[p->EdgeList[k]];
    const RoadSegment& s = net.segments[e.segment];
    RailSegment& r = p->Segments[k];
    if (e.reversed)
      ReverseSplineSegment(r.Start, s.start);
    else
      std::memcpy(r.Start, s.start, sizeof(float) * 12);
    // Nine samples approximate the arc length. Segments of 100, 50 and 80 units get RunDist 0, 100
    // and 150, and the closing entry gets 230.
    r.Length = HermiteLength(r, 9);
    r.RunDist = total;
    total += r.Length;
  }
  p->TotalLength = total;
  p->Closed = net.edges[p->EdgeList[0]].fromNode == net.edges[p->EdgeList[edges - 1]].toNode;

  // The closing entry: the first segment again on a loop, else a straight
  // continuation along the last end tangent.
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
  // Set after the copy above, which on a loop brought along the first segment's RunDist of 0.
  closing.RunDist = total;
  // Four edges give 4 on a loop and 3.999 on an open path, which keeps the parameter inside the
  // last real segment.
  p->ParamRange = p->Closed ? float(edges) : float(edges) - 0.001f;
  return true;
}

float HermiteLength(const RailSegment& segment, int n) {
  return RoadCurveLength(segment.Start, n);
}

bool LoadRailPathFiles(const char* scenarioName) {
  char path[260];
  std::snprintf(path, sizeof path, "Scenarios\\%s\\V%i\\default.hli", scenarioName, ScenarioVariant);
  if (!HeliPathReader.Load(path)) HeliPathReader.Reset();
  std::snprintf(path, sizeof path, "Scenarios\\%s\\V%i\\default.trn", scenarioName, ScenarioVariant);
  if (!TrainPathReader.Load(path)) TrainPathReader.Reset();
  // Two separate calls, so that a failed helicopter track does not skip the train list, as a
  // short-circuit && would.
  const bool helicopters = LoadListed(HeliPathReader, scenarioName);
  const bool trains = LoadListed(TrainPathReader, scenarioName);
  return helicopters && trains;
}

RailPath* FindRailPath(const char* path) {
  for (int32_t i = 0; i < RailPathCount; ++i)
    if (strcasecmp(RailPaths[i]->PathName, path) == 0) return RailPaths[i];
  return nullptr;
}

// Pointers obtained from FindRailPath dangle after this.
void FreeRailPaths() {
  for (int32_t i = 0; i < RailPathCount; ++i) {
    FreePath(RailPaths[i]);
    RailPaths[i] = nullptr;
  }
  RailPathCount = 0;
}

void DestroyHeliPathReader() {
  HeliPathReader.Reset();
}

void DestroyTrainPathReader() {
  TrainPathReader.Reset();
}

// Searches by correction: each step moves the running distance s by what is still missing,
// measures the straight line from the start point and corrects again, ten times at most. On a bend
// the way along the path is therefore longer than d. With d 0 or a path without length, u comes
// back unchanged.
float RailParamAtDistance(const RailPath& path, float u, float d) {
  if (d == 0) return u;
  const int32_t last = path.EdgeCount - 1;
  if (last < 0 || !path.Segments || !(path.TotalLength > 0)) return u;
  // The start: segment i0 (the closing entry included) and t0 within it.
  const float clamped = u > 0 ? std::min(u, float(path.EdgeCount)) : 0.0f;  // (a NaN becomes 0 too)
  const int32_t i0 = std::min(int32_t(clamped), int32_t(path.EdgeCount));
  const float t0 = clamped - float(i0);
  const RailSegment* seg = path.Segments;
  const Vec3 p0 = PointAt(seg[i0], t0);
  const float s0 = seg[i0].RunDist + t0 * seg[i0].Length;
  const float wanted = std::fabs(d), sign = d > 0 ? 1.0f : -1.0f;
  float error = wanted, gain = 1, previousChord = 0;
  int32_t i = i0;
  float t = t0, s = s0;
  for (int step = 0; step < 10; ++step) {
    // Along the path by the remaining error, converted by the curve's speed.
    const float speed = SpeedAt(seg[i], t);
    // t grows by 1 over Length units of s, while the point moves speed units per unit of t. With
    // Length 200, speed 400 and 10 units missing, s moves by 5.
    s += (speed > 1e-6f ? seg[i].Length / speed : 1.0f) * gain * error * sign;
    if (path.Closed) {
      // fmod keeps the sign: on a loop of 1000 units, -30 stays -30 and then becomes 970.
      s = std::fmod(s, path.TotalLength);
      if (s < 0) s += path.TotalLength;
      if (!(s < path.TotalLength)) s = 0;  // (rounding, or a NaN)
    } else {
      s = std::max(1.0f, std::min(s, path.TotalLength - 1));
      if (!(s >= 0)) s = 0;
    }
    // The segment that holds s, searched from the current one.
    i = std::min(i, last);
    while (i > 0 && s < seg[i].RunDist) --i;
    while (i < last && s >= seg[i].RunDist + seg[i].Length) ++i;
    t = seg[i].Length > 0 ? (s - seg[i].RunDist) / seg[i].Length : 0.0f;
    const float chord = Length(PointAt(seg[i], t) - p0);
    // An unchanged chord also ends the search, as when s is held at the end of an open path.
    if (std::fabs(chord - previousChord) < 0.000001f || std::fabs(wanted - chord) < 0.0001f) break;
    error = wanted - chord;
    float c = chord;
    // Wanted 10 and reached 18 leaves -8, below -7.07, so the search restarts; reaching 16 leaves
    // -6 and is corrected from there.
    if (error < -0.707f * wanted) {  // overshot by more than about 70 %: again with half the gain
      i = i0;
      t = t0;
      s = s0;
      gain *= 0.5f;
      error = wanted;
      c = 0;
    } else {
      gain = std::min(gain + 0.25f, 1.0f);
    }
    previousChord = c;
  }
  // On a loop the result may be smaller than u, for instance 0.3 after starting at 4.8 on five
  // edges.
  return std::max(float(i) + t, 0.0f);
}
