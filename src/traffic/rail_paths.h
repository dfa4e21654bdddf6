#pragma once

#include <cstdint>

// Rail paths of trains and helicopters: chains of road-network edges listed
// in "RAIL" files, named by the scenario's path lists "default.hli"
// (helicopters) and "default.trn" (trains), turned into Hermite segments with
// their arc lengths.

struct RailSegment {
  float Start[3];  // P0, P1, T0, T1 in the layout of a Hermite segment
  float End[3];
  float StartTangent[3];
  float EndTangent[3];
  float Length;   // arc length
  float RunDist;  // lengths of the segments before it
};

constexpr int kMaxRailPaths = 32;
constexpr int kMaxRailEdges = 256;

struct RailPath {
  char PathName[256];  // "Scenarios\<name>\V<n>\Tracks\<file>", the lookup key
  uint8_t NameTable[512];
  int16_t EdgeList[kMaxRailEdges];
  int16_t NameCount;
  int16_t EdgeCount;
  RailSegment* Segments;  // EdgeCount + 1 (a closing entry)
  bool Closed;
  float TotalLength;
  float ParamRange;
};

extern RailPath* RailPaths[kMaxRailPaths];
extern int32_t RailPathCount;

// Loads every path the two lists of the loaded scenario name (a missing list
// names none); at most 32 distinct paths. Needs the road network. Returns
// true when every named path loaded.
bool LoadRailPathFiles(const char* scenarioName);
// Frees every path; count 0.
void FreeRailPaths();
// (1/n) x the sum of |P'(k/n)| for k = 0 .. n - 1.
float HermiteLength(const RailSegment& segment, int n);
