#pragma once

// The traffic agents' driving: the per-step drive of one agent (path
// following, junctions, leaders, obstacles, lane changes, speed control and
// the signals), stopping for good, the spawn set-up, taking an agent out of
// traffic and freeing what it owns, and the yield to the player's siren or
// horn. The agent record is the lane graph's (lane_graph.h).

#include <cstdint>
#include <memory>

#include "frame/math3d.h"
#include "frame/random.h"

class Ai2CarInterFace;
class IObstacleBase;
struct Lane;
struct LaneObstacle;
struct LaneLink;
struct TrafficAgent;

// A PID controller over a window of 300 samples; with gainI 0 and gainD 0
// it passes its input through.
struct PidController {
  static constexpr int kSamples = 300;

  void Init(float derivativeGain);
  float Update(float error, float dt);

  float previousError = 0;
  float windowSum = 0;
  std::unique_ptr<float[]> samples;
  int32_t nextSample = 0;
  float gainP = 1, gainI = 0, gainD = 0;
};

// One step of an active agent.
void DriveTrafficAgent(TrafficAgent& agent, float dt);
// The car's speed, negative when it rolls backwards (m/s).
float GetSignedSpeed(const Ai2CarInterFace& car);
float GetSignedSpeed(const TrafficAgent& agent);
// The distance (world units) a car at v m/s keeps for braking.
float BrakeDistance(float v);
// Hazard lights on, the agent's car (and trailer) become obstacles the
// other agents see, its path is cleared; from then on it only brakes.
// Nothing when it has already stopped.
void StopForGood(TrafficAgent& agent);
// A fresh driver for a spawn on `lane` at t: temperament, path, signals
// and timers; the agent becomes active.
void ResetAgentForSpawn(TrafficAgent& agent, int32_t index, Lane* lane, float& t);
// How fast (m/s) the car should already move when placed at `position`.
float ComputeSpawnSpeed(TrafficAgent& agent, const Vec3& position);
// The traffic drivers' temperaments are drawn from a generator of their
// own, reset with every lane graph, so a race's traffic is repeatable and
// the shared sequence is left alone.
extern RandomSequence TrafficTemperamentRandom;
// Out of traffic: not active, no path, no lane, its car no obstacle for
// the traffic, registered on no lane.
void DeactivateAgent(TrafficAgent& agent);
// Frees the agent's path, controllers, car holder and lane list.
void ReleaseAgentParts(TrafficAgent& agent);
// The agents on and near `link` give way to the player, who drives in the
// horizontal `direction` (x, z) at curve parameter t; `wide` while the
// player's siren is on.
void YieldToPlayer(LaneLink& link, const float* direction, float t, bool wide);

// How far the agent's car reaches ahead of its centre (10 more inside a
// junction) and behind it, in world units.
float GetFrontReach(const TrafficAgent& agent);
float GetRearLength(const TrafficAgent& agent);

// ---- Obstacle and lane decisions ------------------------------------------------

// Lowers the stop point (true) to keep the headway behind the leader.
bool FollowLeader(TrafficAgent& agent, const Vec3& position, float v, float& stopSpeed, float& stopDistance);
// What an obstacle scan took for the nearest thing ahead (nothing: no
// obstacle), its time of closest approach (s), and the two flags the
// headlight flash and the horn read.
struct ObstacleScanChoice {
  const LaneObstacle* obstacle = nullptr;
  float time = 0;
  bool near = false, overlapNear = false;
};
// Looks at the active obstacles near the car: may lower the stop point and
// returns the swerve value (world units), 0 when nothing needs attention.
// With `choice`, says what it chose.
float ScanObstacles(TrafficAgent& agent, float& stopSpeed, float& stopDistance,
                    ObstacleScanChoice* choice = nullptr);
bool TryLaneChangeA(TrafficAgent& agent);
bool TryLaneChangeB(TrafficAgent& agent);
bool CanChangeToLane(TrafficAgent& agent, Lane& target);
// The distance to a restricted lane of the path, 3.4028235e38 when none.
float FindRestrictedLaneAhead(const TrafficAgent& agent, Vec3& point);

// The obstacle's box (x-z) seen from its origin along a horizontal world
// direction: the distance to its outline, false when no edge is hit.
// Trains' boxes are 100 units wider on every side.
bool BoxReach(const IObstacleBase& obstacle, const float* direction2, float& reach);
bool BoxReach3(const IObstacleBase& obstacle, const Vec3& direction, float& reach);
bool BoxRearReach(const IObstacleBase& obstacle, float& reach);
// The four x-z corners of the box in the world (x, z pairs).
void BoxCorners(const IObstacleBase& obstacle, float* corners8);
