#pragma once

// The traffic manager: the one object through which the rest of the game
// talks to the ambient traffic. Callers outside the traffic go through
// TrafficInterface (ITraffic); the implementation ITrafficMain owns the
// lookup maps between the road network and the lane graph, the spawn state
// and the agents' registration, and hears the obstacle tracker's reports.
//
// Life: the traffic load creates it (CreateTrafficMain) and, when the
// scenario has traffic, builds its lane graph (Init, on the loader thread);
// the simulation step drives it (Update, UpdateSpawning); the quick restart
// runs Clear and Init again; the unload runs Clear and deletes it.

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

#include "frame/math3d.h"
#include "traffic/obstacle_tracker.h"

struct Lane;
struct LaneGraph;
struct LaneLink;

// Cars placed by the spawning and active cars taken back because they fell
// behind the players, since the race load (the demo drive logs them).
extern int32_t TrafficSpawnCount;
extern int32_t TrafficDespawnCount;
// The first driving traffic car stopped by a hit, and the race time of the
// hit (-1: none yet).
extern int32_t TrafficFirstHitCar;
extern float TrafficFirstHitTime;

class ITraffic {
 public:
  virtual ~ITraffic() = default;
  virtual void Init() = 0;
  virtual void RegisterCars() = 0;
  virtual void Clear() = 0;
  virtual void Update(float dt) = 0;
  virtual void UpdateSpawning(float dt) = 0;
  virtual void DrawDebugLabels() = 0;
  // An event about traffic car `car` (its own index): kinds 0 to 3, and 7
  // with a value above 1, stop its agent for good; the rest change nothing.
  virtual void OnCarEvent(int32_t car, int32_t kind, float value, int32_t extra) = 0;
  // The player car's siren state (0 off, 1 on, 2 lamps only); returns
  // whether the traffic now yields.
  virtual uint8_t SetPlayerSiren(int32_t state) = 0;
  virtual void SetPlayerHorn(uint8_t on) = 0;
  virtual void EnableSpawning() = 0;
  virtual void SetSpawnDistance(float speed, float extra) = 0;
};

class ITrafficMain : public ITraffic, public IObstacleReporter {
 public:
  ITrafficMain();
  ~ITrafficMain() override;
  ITrafficMain(const ITrafficMain&) = delete;
  ITrafficMain& operator=(const ITrafficMain&) = delete;

  void Init() override;
  void RegisterCars() override;
  void Clear() override;
  void Update(float dt) override;
  void UpdateSpawning(float dt) override;
  void DrawDebugLabels() override;
  void OnCarEvent(int32_t car, int32_t kind, float value, int32_t extra) override;
  uint8_t SetPlayerSiren(int32_t state) override;
  void SetPlayerHorn(uint8_t on) override;
  void EnableSpawning() override;
  void SetSpawnDistance(float speed, float extra) override;
  // Builds the lane graph from the road network (nothing when the scenario
  // has no traffic); false when it ran out of memory (the graph is then
  // empty).
  virtual bool BuildLaneGraph();

  void ObstacleAppeared(IObstacleBase* obstacle) override;
  void ObstacleDisappeared(IObstacleBase* obstacle, int32_t key) override;

  // Spawn zones: a player's zone is the ellipse of the two foci whose
  // distance sum is below the inner sum; the ring lies between the inner
  // and the outer sum.
  void UpdateSpawnZones();
  bool InSpawnRing(const Vec3& point) const;
  bool OutsideDespawnZone(const Vec3& point) const;
  bool InsideInnerZone(const Vec3& point) const;
  // One of the link's sample points, on one of its lanes, lies in the ring.
  bool LinkInSpawnRing(const LaneLink& link) const;
  // One slice (200 links) of the scan for lanes in the ring; true when a
  // pass over every link has completed.
  bool ScanSpawnCandidates(int32_t weight);
  void ClearSpawnCandidates();
  // A lane a car may be placed on: not a connector, and standing for a road
  // segment or connector.
  bool SpawnableLane(const Lane& lane) const;
  // Car out of traffic (parked), or placed on a random candidate lane.
  void ParkCar(LaneGraph& g, int32_t car);
  bool PlaceCar(LaneGraph& g, int32_t car);

  // Road network <-> lane graph (look-ups only).
  std::unordered_map<int32_t, int32_t> segmentToLink;
  std::unordered_map<int32_t, int32_t> roadNodeToLaneNode;
  std::map<int32_t, int32_t> carToAgent;  // walked in car order
  std::unordered_map<int32_t, int32_t> laneKeyToLane;
  std::unordered_map<int32_t, int32_t> laneToLaneKey;
  std::unordered_map<int32_t, int16_t> laneToConnector;
  // Obstacle records.
  std::unordered_map<int32_t, int32_t> obstacleKeyToRecord;
  std::unordered_map<int32_t, int32_t> trailerKeyToAgent;
  // Spawning.
  std::vector<int32_t> spawnCandidates;
  std::set<int32_t> carsToHandle;
  uint8_t firstPassDone = 0;
  std::list<int32_t> parkedCars;
  std::vector<uint8_t> parkedFlags;  // by car: listed in parkedCars
  // Lists the car in parkedCars unless it is there.
  void ListParked(int32_t car);
  // The player's siren and horn as last reported.
  int32_t playerSiren = 0;
  uint8_t playerHorn = 0;
  uint8_t yieldToPlayer = 0;  // while playerSiren is 1
  // Per player.
  std::vector<Vec3> zoneFocusNear, zoneFocusFar;
  std::vector<float> zoneInnerSum, zoneOuterSum;
  float spawnRadius = 0, spawnRadiusBase = 0, ringWidth = 0, lookAheadFactor = 0, focusShift = 0,
        lookAheadMax = 0;
  int32_t activeCount = 0;
  uint8_t spawningEnabled = 0;
  uint8_t zonesDirty = 0;
  int32_t spawnWeight = 1;

 private:
  void WarnTrafficOfPlayer();
};

// The owning reference to the current manager.
extern std::unique_ptr<ITrafficMain> TrafficManagerOwner;
// The manager as every caller outside the traffic sees it; null while
// there is none.
extern ITraffic* TrafficInterface;

// Deletes the current manager and makes a new one (null without memory).
void CreateTrafficMain();
// Deletes the current manager (the traffic unload).
void DeleteTrafficMain();

// The number of players the spawn zones serve: the car count in split
// screen, else one.
int32_t TrafficPlayerCount();
// Player p's car: car p in split screen, else the race's player car; null
// when there is none.
struct AutoStruct;
AutoStruct* TrafficPlayerCar(int32_t player);

// A text above a point of the world in the current view (nothing beyond
// 1000 units, behind the camera or outside the viewport).
void DrawDebugLabel3D(const Vec3& point, const char* text, uint32_t colour);
