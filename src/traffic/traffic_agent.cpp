#include "traffic/traffic_agent.h"

#include "state/traffic_car.h"
#include "traffic/lane_graph.h"
#include "traffic/lane_path.h"

void PidController::Init(float derivativeGain) {
  previousError = 0.0f;
  windowSum = 0.0f;
  samples.reset(new float[kSamples]());
  nextSample = 0;
  gainP = 1.0f;
  gainI = 0.0f;
  gainD = derivativeGain;
}

float PidController::Update(float error, float dt) {
  if (!samples) samples.reset(new float[kSamples]());
  if (nextSample == kSamples) nextSample = 0;
  windowSum -= samples[nextSample];
  samples[nextSample] = error * dt;
  windowSum += samples[nextSample];
  ++nextSample;
  float out = gainP * error;
  if (gainI != 0.0f) out += gainI * windowSum;
  if (gainD != 0.0f && dt != 0.0f) out += gainD * (error - previousError) / dt;
  previousError = error;
  return out;
}

void DriveTrafficAgent(TrafficAgent& agent, float) {
  agent.debugColour = 0xFFFFFFFF;
  Ai2CarInterFace* car = agent.Car();
  if (!car) return;
  if (agent.stoppedForGood) {
    car->SetThrottle(0.0f);
    car->SetBrake(1.0f);
  }
}

namespace {

void SetObstacleActive(int32_t index, uint8_t active) {
  LaneGraph* g = ExistingLaneGraph();
  if (LaneObstacle* o = g ? g->obstacles.Get(index) : nullptr) o->active = active;
}

}  // namespace

void StopForGood(TrafficAgent& agent) {
  if (agent.stoppedForGood) return;
  Ai2CarInterFace* car = agent.Car();
  if (car) car->SetSignal(2, 1);
  agent.stoppedForGood = 1;
  SetObstacleActive(agent.ownObstacle, 1);
  if (car && car->HasTrailer()) SetObstacleActive(agent.trailerObstacle, 1);
  if (agent.path) agent.path->Reset(nullptr);
}

void DeactivateAgent(TrafficAgent& agent) {
  agent.active = 0;
  if (agent.path) agent.path->Reset(nullptr);
  agent.currentLane = nullptr;
  agent.stoppedForGood = 0;
  SetObstacleActive(agent.ownObstacle, 0);
  UnregisterAgentFromLanes(agent, nullptr);
}

void ReleaseAgentParts(TrafficAgent& agent) {
  if (agent.path) agent.path->Reset(nullptr);
  agent.path.reset();
  agent.steerPid.reset();
  agent.throttlePid.reset();
  agent.brakePid.reset();
  agent.car.reset();
  UnregisterAgentFromLanes(agent, nullptr);
  agent.registeredLanes.shrink_to_fit();
}

void YieldToPlayer(LaneLink&, const float*, float, bool) {}

float GetFrontReach(const TrafficAgent& agent) {
  const Ai2CarInterFace* car = agent.Car();
  if (!car) return 0.0f;
  float front = 0.0f, rear = 0.0f;
  car->GetModelExtents(&front, &rear);
  return front + (agent.inJunction ? 10.0f : 0.0f);
}

float GetRearLength(const TrafficAgent& agent) {
  const Ai2CarInterFace* car = agent.Car();
  if (!car) return 0.0f;
  float front = 0.0f, rear = 0.0f;
  car->GetModelExtents(&front, &rear);
  return -rear;
}
