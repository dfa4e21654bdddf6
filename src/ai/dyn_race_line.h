#pragma once

// A car's path planner on the road network. Each step the AI driver hands it
// the car's road path (the edges of an A* search, current edge first), the
// car's position and heading and, when it follows waypoints, a target. The
// planner lays stations along the roads of that path on four levels of
// detail -- level 3 far ahead at coarse spacing, each finer level resampled
// from the next coarser one near the car, level 0 at 32-unit steps -- bounds
// each station by the road's lateral corridor narrowed around the obstacles
// on the way, and relaxes a smooth driving line through the corridors. The
// levels are then merged into one path (fine at the car, coarse far ahead)
// with distances, turn radii and speed limits, which the AI driver steers
// along and plans its speed on.
//
// Units: positions, distances and lateral offsets are world units (a tenth
// of a metre); turn radii metres, speeds m/s, accelerations m/s^2.
//
// All memory is allocated by Allocate; planning and the queries allocate
// nothing.

#include <cstdint>
#include <memory>

#include "ai/path_strip.h"
#include "frame/sort.h"
#include "state/rigid_body.h"

class RoadNet;
struct AutoStruct;

// One curve of the current path: a run of a segment along one path edge, or
// a transition through a junction between two path edges.
struct PathPiece {
  float curve[12];  // Hermite start, end, start tangent, end tangent; reversed where the path runs against it
  float length;     // world units
  float tStart, tEnd;       // the part of the curve the path uses (0 and 1 for a transition)
  int16_t step;             // segment piece: its place in pathEdges; transition piece: the transition's index
  int16_t isTransition;     // 1 transition piece, 0 segment piece
  uint8_t reversed;         // segment: the edge runs the segment backwards; transition: used from B to A
  uint8_t afterTransition;  // segment piece right after a transition piece
  float startDistance;      // summed length of the earlier pieces
  float leftLimit, rightLimit;  // transition only: its tightest lateral limits for this direction
};

// What the AI driver asks a plan for.
struct PlanRequest {
  const int16_t* pathEdges = nullptr;  // the car's road path edges, current edge first
  int32_t pathEdgeCount = 0;
  float position[3] = {};  // the car, world units
  float heading[3] =
      {};  // the car's forward axis (unit); the planner turns it round when it points against the path
  uint8_t ignoreTriggers = 0;       // trigger obstacles (kind 7) are no obstacles
  IObstacleBase* target = nullptr;  // the waypoint to drive into, or none
};

// The speed plan's question and answer.
struct SpeedQuery {
  float speed = 0;          // in: the car's speed, m/s
  float verticalSpeed = 0;  // in: m/s
  float grip = 0;           // in: times 12 the usable acceleration
  float brake = 0;          // out: braking demand 0..1
  float targetSpeed = 0;    // out: the speed to hold now, m/s
  uint8_t halfSlope = 0;    // in: slopes count half
  uint8_t relaxed = 0;      // out: nothing ahead asks for more than comfortable cornering or braking
};

// A position looked up on the merged path.
struct PathProjection {
  float position[3] = {};  // in, world units
  int32_t segment = -1;    // out: the road segment there
  float t = 0;             // out: its curve parameter there
  float sideOffset = 0;    // out: the position's lateral offset from the road points
  float frame[9] = {};     // out: the path frame there (rows lateral, up, forward)
};

class DynRaceLine {
 public:
  static constexpr int kLevels = 4;
  static constexpr int kStations = 96;  // per level
  static constexpr int kMergedStations = 3 * kStations;
  static constexpr int kPieces = 128;
  static constexpr int kPathEdges = 64;
  static constexpr int kObstacles = kPathObstacleSlots;

  // What stands for the waypoint target in a plan: the AI driver fills one
  // on its stack (kind 6, the waypoint's frame, box (-30, 0, -30) to
  // (30, 30, 30), mass 1, no velocity).
  class FakeObstacle final : public IObstacleBase {
   public:
    int GetObstacleType() const override { return kind; }
    Vec3 GetPosition() const override { return Vec3{position[0], position[1], position[2]}; }
    Vec3 GetVelocity() const override { return Vec3{velocity[0], velocity[1], velocity[2]}; }
    const Mat3* GetOrientation() const override { return &orientation; }
    float GetMass() const override { return mass; }
    void GetLocalBounds(float* bounds) const override {
      for (int i = 0; i < 3; ++i) {
        bounds[i] = boxMin[i];
        bounds[3 + i] = boxMax[i];
      }
    }
    int GetObstacleState() const override { return 0; }

    int32_t kind = 6;
    float position[3] = {};
    float velocity[3] = {};
    Mat3 orientation = IdentityMat3();
    float mass = 1;
    float boxMin[3] = {-30, 0, -30};
    float boxMax[3] = {30, 30, 30};
  };

  // ---- Lifecycle -----------------------------------------------------------------

  // Everything cleared and unbound; scale 0.5, lookahead 2000, margin 10.
  void Init();
  // Frees what the planner holds, binds it to `net` and allocates the four
  // levels, the merged path and the pieces; false (and nothing held) when
  // memory runs out.
  bool Allocate(RoadNet* net);
  // Frees the station and piece arrays; the planner then has no plan.
  void Free();
  // Forgets the plan (counts 0) and sets scale, lookahead and margin back;
  // keeps the arrays and the road network.
  DynRaceLine* Reset();

  // The whole plan: level 3 with its obstacles, relaxed; levels 2, 1, 0
  // refined and relaxed; merged, measured, turn radii. No plan (mergedCount
  // 0) without path edges or with fewer than two level-3 stations.
  void Plan(const PlanRequest& request);

  // ---- Queries on the merged path ------------------------------------------------

  // Walks the merged path ahead predicting the speed of a car that brakes
  // with what the road leaves it; fills the query's outputs and returns the
  // distance (world units) the walk covered. Without a merged path of three
  // stations: target 0, full brake.
  float PlanSpeed(SpeedQuery& query) const;
  // The road segment, curve parameter, side offset and frame at a position
  // on the merged path; false when it lies behind or beyond the path (or
  // there is no path).
  bool ProjectOntoPath(PathProjection& query) const;
  // The merged station at road position (segment, t): the first one past t
  // on the piece that runs along the segment, else that piece's last; -1
  // when the path does not use the segment.
  int32_t FindStationAtRoadPos(int32_t segment, float t) const;

  // ---- Steps of a plan (public for their tests) ------------------------------------

  void BuildCoarseLevel();
  // The road corridor of each station from the level's first; on the finer
  // levels also narrowed by the recorded obstacles.
  void ApplyCorridor(int level, bool withObstacles);
  void PinLineAtCar(int level);
  // Relaxes the line into its corridors; returns the sweeps it took (7 to
  // 500).
  int32_t RelaxLevel(int level, float tolerance);
  void ClampLine(int level);
  void MeasureLine(int level);
  void RefineLevel(int source, int finer);
  void MergeLevels();
  void ComputeTurnRadii();
  // Records the target and the obstacles on the level-3 strip that ends at
  // `station`.
  void CollectStripObstacles(int32_t station);
  // Places the recorded obstacles on a finer level where the car will meet
  // them.
  void RelocateObstacles(int level);
  // Narrows (or blocks a span of) the corridors of a finer level by the
  // placed obstacles; trigger obstacles mark their stations to stop at.
  void ApplyObstaclesToCorridor(int level);

  // ---- Records -----------------------------------------------------------------------

  int32_t levelCount[kLevels] = {};  // stations in use (level 3 coarsest)
  int32_t levelFirst[kLevels] = {};  // the station at or just behind the car
  int32_t levelLink[kLevels] = {-1, -1, -1,
                                -1};  // coarser-level station where this level's coverage ends, -1 at its end
  int32_t capacity = 0;               // stations per level
  float scale = 0.5f;                 // spacing ratio between neighbouring levels
  std::unique_ptr<PathStation[]> levels[kLevels];
  std::unique_ptr<PathStation[]> merged;
  std::unique_ptr<PathPiece[]> pieces;
  int32_t pieceCount = 0;
  int32_t piecesVisited = 0;  // pieces the level-3 sampling went through
  int32_t mergedCount = 0;
  RoadNet* roadNet = nullptr;
  int16_t pathEdges[kPathEdges] = {};  // the road path edges this plan covers
  int32_t pathEdgeCount = 0;
  float lookahead = 2000.0f;  // distance level 3 covers (at least 1500)
  float margin = 10.0f;       // kept from corridor edges and obstacles
  PlanRequest request;
  PathObstacle obstacles[kObstacles] = {};
  int32_t obstacleCount = 0;
  IObstacleBase* ownBody = nullptr;              // the car itself, never an obstacle
  IObstacleBase* ownTrailer = nullptr;           // its trailer, ignored
  SortFloatPair obstacleOrder[kObstacles] = {};  // (distance, index) ascending
  int32_t sweeps[kLevels] = {};                  // relaxation sweeps of the last plan per level

 private:
  void MakeStation(int32_t piece, float t, float roadDistance, PathStation& out) const;
  void SetRoadLimits(PathStation& station) const;
  // The first piece that ends at or beyond a road distance (else the last).
  int32_t PieceAtDistance(float roadDistance) const;
};

// Copies every field of a station.
inline void CopyPathStation(PathStation& destination, const PathStation& source) {
  destination = source;
}

// The Catmull-Rom point between p0 and p1 at fraction c (the Hermite curve
// with tangents (p1 - pm1) / 2 and (p2 - p0) / 2).
Vec3 CatmullRomPoint(const Vec3& pm1, const Vec3& p0, const Vec3& p1, const Vec3& p2, float c);

// A planner for a car built for a race slot while the road network has an
// edge, else null (also when memory runs out).
DynRaceLine* CreateCarAiModule();
void FreeCarAiModule(DynRaceLine* module);
