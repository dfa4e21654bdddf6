#pragma once

#include <cstdint>

#include "frame/text_reader.h"

// Rail paths of trains and helicopters: chains of road-network edges listed
// in "RAIL" files, named by the scenario's path lists "default.hli"
// (helicopters) and "default.trn" (trains), turned into road curves with
// their arc lengths. A path parameter u is a segment index plus t; its
// distance along the path is RunDist(floor u) + t x Length(floor u).

struct RailSegment {
  float Start[3];  // P0, P1, T0, T1: a road curve (ai/road_curve.h)
  float End[3];
  float StartTangent[3];
  float EndTangent[3];
  float Length;   // arc length
  float RunDist;  // lengths of the segments before it
};

constexpr int kMaxRailPaths = 32;
constexpr int kMaxRailEdges = 256;
constexpr int kMaxRailNames = 256;

struct RailPath {
  char PathName[256];  // "Scenarios\<name>\V<n>\Tracks\<file>", the lookup key
  uint8_t NameTable[2 * kMaxRailNames];
  int16_t EdgeList[kMaxRailEdges];
  int16_t NameCount;
  int16_t EdgeCount;
  RailSegment* Segments;  // EdgeCount + 1 (a closing entry)
  bool Closed;
  float TotalLength;
  float ParamRange;  // largest usable parameter: EdgeCount on a loop, EdgeCount - 0.001 otherwise
};

extern RailPath* RailPaths[kMaxRailPaths];
extern int32_t RailPathCount;

// The two path lists of the loaded scenario, kept for the whole run: the
// train and helicopter loaders rewind and read them again.
extern TextReader HeliPathReader;
extern TextReader TrainPathReader;
void DestroyHeliPathReader();
void DestroyTrainPathReader();

// Loads both lists of the scenario (a missing list is empty) and every path
// they name ("#Track <file>"); a name loads once, at most 32 paths. Needs
// the road network. True when every named path loaded.
bool LoadRailPathFiles(const char* scenarioName);
// Reads one "RAIL" file into `p`. False, with a log line naming the file,
// without a road network, on a missing file, a wrong magic, a name table or
// edge list that is empty (edges), negative or above 256 entries, a file cut
// short, an edge the road network lacks or a path too long to keep.
bool LoadRailPath(const char* path, RailPath* p);
// The first loaded path whose name equals `path` ignoring case, or null.
RailPath* FindRailPath(const char* path);
// Frees every path; count 0.
void FreeRailPaths();

// (1/n) x the sum of |P'(k/n)| for k = 0 .. n - 1.
float HermiteLength(const RailSegment& segment, int n);
// The parameter whose point lies at straight-line distance |d| from the
// point at u: ahead (increasing parameter) for d > 0, behind for d < 0.
// Distances wrap on a loop and stay a unit inside an open path.
float RailParamAtDistance(const RailPath& path, float u, float d);
