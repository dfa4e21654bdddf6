/*
 * Handles the lifetime of the traffic manager, its step entry point and the reports of siren, horn
 * and hits that reach it from the game. Constructing the object publishes it as TrafficInterface
 * and as the active obstacle reporter, and destroying it withdraws both. Update does nothing until
 * the spawning sets firstPassDone; then it warns the agents of the player and advances them on the
 * lane graph. The siren and horn setters only store state, which takes effect at the next Update.
 */
#include "traffic/traffic_main.h"

#include <cstdio>
#include <new>

#include "render/draw2d.h"
#include "state/car_record.h"
#include "state/race_info.h"
#include "state/traffic_car.h"
#include "state/views.h"
#include "traffic/lane_graph.h"
#include "traffic/traffic_agent.h"

std::unique_ptr<ITrafficMain> TrafficManagerOwner;
ITraffic* TrafficInterface = nullptr;

ITrafficMain::ITrafficMain() {
  TrafficInterface = this;
  ActiveObstacleReporter = this;
}

ITrafficMain::~ITrafficMain() {
  // Compared with this so that a manager destroyed after another has registered leaves the newer
  // pointer alone.
  if (TrafficInterface == this) TrafficInterface = nullptr;
  // The tracker goes back to its reporter that hears nothing, and a graph
  // this manager built no longer names it.
  RestoreDummyObstacleReporter(this);
  if (LaneGraph* g = ExistingLaneGraph(); g && g->owner == this) g->owner = nullptr;
}

void CreateTrafficMain() {
  // Emptied first, because a single reset would construct the new manager while the old one still
  // existed and only then destroy the old.
  TrafficManagerOwner.reset();
  TrafficManagerOwner.reset(new (std::nothrow) ITrafficMain);
}

void DeleteTrafficMain() {
  TrafficManagerOwner.reset();
}

void ITrafficMain::Init() {
  spawnRadius = 1300.0f;
  spawnRadiusBase = 1300.0f;
  ringWidth = 500.0f;
  lookAheadFactor = 300.0f;
  // Both foci slide back by this share of the reach: with a reach of 3000 they lie 1000 behind the
  // car and 2000 ahead of it.
  focusShift = 1.0f / 3.0f;
  lookAheadMax = 4000.0f;
  zonesDirty = 1;
  playerSiren = 0;
  playerHorn = 0;
  yieldToPlayer = 0;
  activeCount = 0;
  BuildLaneGraph();
}

int32_t TrafficPlayerCount() {
  return RaceInfo.SplitScreen ? RaceInfo.CarCount : 1;
}

AutoStruct* TrafficPlayerCar(int32_t player) {
  const int32_t car = RaceInfo.SplitScreen ? player : RaceInfo.PlayerCar;
  return car >= 0 && car < CarCount && car < kCarSlots ? &CarArray[car] : nullptr;
}

void ITrafficMain::Update(float dt) {
  if (!firstPassDone) return;
  // WarnTrafficOfPlayer looks at player 0 only, so it is left out when a split screen race has
  // several cars.
  if (!RaceInfo.SplitScreen || RaceInfo.CarCount == 1) WarnTrafficOfPlayer();
  if (LaneGraph* g = ExistingLaneGraph()) UpdateTrafficAgents(*g, dt);
}

void ITrafficMain::WarnTrafficOfPlayer() {
  if (!playerHorn && !playerSiren) return;
  const AutoStruct* car = TrafficPlayerCar(0);
  LaneGraph* g = ExistingLaneGraph();
  if (!car || !g) return;
  auto it = segmentToLink.find(car->Ai.KiRoadPos.segment);
  if (it == segmentToLink.end()) return;
  LaneLink* link = g->links.Get(it->second);
  if (!link) return;
  const Vec3 forward = Row(car->Body.rotation, 2);
  const float direction[2] = {forward.x, forward.z};
  YieldToPlayer(*link, direction, car->Ai.KiRoadPos.t, yieldToPlayer != 0);
}

void ITrafficMain::DrawDebugLabels() {
  LaneGraph* g = ExistingLaneGraph();
  if (!TrafficCarArray || !g) return;
  for (int32_t i = 0; i < TrafficCarCount; ++i) {
    TrafficCar& car = TrafficCarArray[i];
    if (!car.IsActive()) continue;
    const TrafficAgent* agent = g->agents.Get(car.agentIndex);
    if (!agent) continue;
    char text[160];
    std::snprintf(text, sizeof text, "Index #%i \n %f \n %f \n %f", car.agentIndex,
                  double(agent->debugValues[0]), double(agent->debugValues[1]),
                  double(agent->debugValues[2]));
    DrawDebugLabel3D(car.GetPosition(), text, agent->debugColour);
  }
}

void DrawDebugLabel3D(const Vec3& point, const char* text, uint32_t colour) {
  const ViewRecord* view = CurrentView;
  if (!view) return;
  const Vec3 d{point.x - view->CamPos[0], point.y - view->CamPos[1], point.z - view->CamPos[2]};
  // Compares squares to spare the root: 1000 units squared.
  if (LengthSq(d) > 1000000.0f) return;
  // The camera's axes are the columns of its rotation.
  const float* r = view->CamRot;
  const float right = d.x * r[0] + d.y * r[3] + d.z * r[6];
  const float up = d.x * r[1] + d.y * r[4] + d.z * r[7];
  const float depth = d.x * r[2] + d.y * r[5] + d.z * r[8];
  // Also keeps the division by depth below away from zero and negative values.
  if (depth <= 1.0f) return;
  const float width = float(view->Viewport.Width), height = float(view->Viewport.Height);
  const float focal = view->ProjDist / depth;
  // A point straight ahead lands on the middle pixel: a viewport 640 wide gives 319.5.
  const float x = right * view->PixelsPerUnitX * focal + (width * 0.5f - 0.5f);
  const float y = -up * view->PixelsPerUnitY * focal + (height * 0.5f - 0.5f);
  if (!(x > 0.0f && x < width && y > 0.0f && y < height)) return;
  DrawEngineTextShadowedColor(colour, int(y - 15.0f), text, int(x - float(EngineFontTextWidth(text)) * 0.5f));
}

void ITrafficMain::OnCarEvent(int32_t car, int32_t kind, float value, int32_t) {
  if (!TrafficCarArray || car < 0 || car >= TrafficCarCount) return;
  if (TrafficCarArray[car].IsSettling()) return;
  if (!((kind >= 0 && kind <= 3) || (kind == 7 && value > 1.0f))) return;
  LaneGraph* g = ExistingLaneGraph();
  auto it = carToAgent.find(car);
  if (g && it != carToAgent.end()) StopTrafficAgentForGood(*g, it->second);
}

uint8_t ITrafficMain::SetPlayerSiren(int32_t state) {
  playerSiren = state;
  // Only state 1 makes traffic yield; with state 2 WarnTrafficOfPlayer still runs but passes false
  // to YieldToPlayer.
  yieldToPlayer = state == 1;
  return yieldToPlayer;
}

void ITrafficMain::SetPlayerHorn(uint8_t on) {
  playerHorn = on;
  // The horn alone never raises the yield flag, which is derived again from the siren.
  yieldToPlayer = playerSiren == 1;
}

void ITrafficMain::EnableSpawning() {
  spawningEnabled = 1;
}
