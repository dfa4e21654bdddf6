// The obstacle records of the lane graph, one per obstacle the tracker
// reports, and the registration of the traffic cars as agents. A traffic
// car's record and that of the trailer it tows are not active: the agents
// see each other through the driving code, and an agent must not take its
// own trailer for something in its way.

#include <algorithm>
#include <new>

#include "state/obstacle_grid.h"
#include "state/traffic_car.h"
#include "traffic/lane_graph.h"
#include "traffic/race_traffic.h"
#include "traffic/traffic_main.h"

namespace {

TrafficAgent* AgentOfCar(const std::map<int32_t, int32_t>& carToAgent, const LaneGraph& g, int32_t car) {
  auto it = carToAgent.find(car);
  return it == carToAgent.end() ? nullptr : g.agents.Get(it->second);
}

}  // namespace

void ITrafficMain::ObstacleAppeared(IObstacleBase* obstacle) {
  LaneGraph* g = GetLaneGraph();
  if (!obstacle || !g) return;
  const int type = obstacle->GetObstacleType();
  const int32_t key = obstacle->trackerKey;
  // 2.
  const int32_t index = AddLaneObstacle(*g, obstacle, type != kObstacleTrafficCar);
  LaneObstacle* record = g->obstacles.Get(index);
  if (!record) return;
  obstacleKeyToRecord[key] = index;
  // 3. A traffic car: its own record, and its trailer's once both are known.
  if (type == kObstacleTrafficCar) {
    TrafficAgent* agent = AgentOfCar(carToAgent, *g, key - kObstacleKeyTrafficCar);
    if (!agent) return;
    const Ai2CarInterFace* car = agent->Car();
    if (car && car->HasTrailer()) {
      const int32_t trailerKey = car->GetTrailerValue();
      if (trailerKey > 0) {
        auto known = obstacleKeyToRecord.find(trailerKey);
        if (known != obstacleKeyToRecord.end()) {
          agent->trailerObstacle = known->second;
          if (LaneObstacle* trailer = g->obstacles.Get(known->second)) trailer->active = 0;
        }
        trailerKeyToAgent[trailerKey] = agent->index;
      }
    }
    agent->ownObstacle = index;
  }
  // 4. A trailer a traffic car tows.
  if (type == kObstacleTrailer) {
    auto it = trailerKeyToAgent.find(key);
    if (it != trailerKeyToAgent.end()) {
      if (TrafficAgent* agent = g->agents.Get(it->second)) agent->trailerObstacle = index;
      record->active = 0;
    }
  }
}

void ITrafficMain::ObstacleDisappeared(IObstacleBase* obstacle, int32_t key) {
  LaneGraph* g = ExistingLaneGraph();
  auto it = obstacleKeyToRecord.find(key);
  if (it != obstacleKeyToRecord.end()) {
    if (g) ReleaseObstacleSlot(*g, it->second);
    obstacleKeyToRecord.erase(it);
  }
  if (!obstacle || !g) return;
  const int type = obstacle->GetObstacleType();
  if (type == kObstacleTrafficCar) {
    if (TrafficAgent* agent = AgentOfCar(carToAgent, *g, key - kObstacleKeyTrafficCar))
      agent->ownObstacle = -1;
  } else if (type == kObstacleTrailer) {
    auto trailer = trailerKeyToAgent.find(key);
    if (trailer != trailerKeyToAgent.end()) {
      if (TrafficAgent* agent = g->agents.Get(trailer->second)) agent->trailerObstacle = -1;
      trailerKeyToAgent.erase(trailer);
    }
  }
}

void ITrafficMain::RegisterCars() {
  LaneGraph* g = GetLaneGraph();
  if (!g || !TrafficCarArray || TrafficCarCapacity <= 0) return;
  if (carToAgent.empty()) {
    // First registration: one agent per car slot, in car order, so an
    // agent's index is its car's.
    for (int32_t i = 0; i < TrafficCarCapacity; ++i) {
      TrafficCar& car = TrafficCarArray[i];
      auto holder = std::make_unique<TrafficCarHolder>();
      holder->car = car.Built ? static_cast<Ai2CarInterFace*>(&car) : nullptr;
      const int32_t agent = AddTrafficAgent(*g, std::move(holder));
      if (agent < 0) break;
      carToAgent[i] = agent;
      ListParked(agent);
    }
  } else {
    firstPassDone = 0;
    ResetTrafficAgents(*g);
    for (const auto& [car, agent] : carToAgent) ListParked(agent);
  }
  activeCount = 0;
  spawningEnabled = 0;
  zonesDirty = 1;
}

void ITrafficMain::Clear() {
  DeleteLaneGraph();
  carToAgent.clear();
  laneKeyToLane.clear();
  segmentToLink.clear();
  roadNodeToLaneNode.clear();
  parkedCars.clear();
  parkedFlags.clear();
  laneToLaneKey.clear();
  obstacleKeyToRecord.clear();
  laneToConnector.clear();
  trailerKeyToAgent.clear();
}
