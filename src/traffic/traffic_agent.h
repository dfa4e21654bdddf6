#pragma once

// The traffic agents' driving: the per-step drive of one agent, stopping for
// good, taking an agent out of traffic and freeing what it owns, and the
// yield to the player's siren or horn. The agent record is the lane graph's
// (lane_graph.h).
//
// So far an agent that has stopped for good holds its brake, and yielding
// to the player does not move anyone yet; the rest of the drive (path
// following, leaders, obstacles, lane changes, speed control) comes with the
// agents' driving step.

#include <cstdint>
#include <memory>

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
// Hazard lights on, the agent's car (and trailer) become obstacles the
// other agents see, its path is cleared; from then on it only brakes.
// Nothing when it has already stopped.
void StopForGood(TrafficAgent& agent);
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
