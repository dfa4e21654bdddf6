// The minimap of one view in the demo race on the null device, with 250
// traffic cars on the demo road network (a sixth of them towing trailers)
// around the player's moving car: its update and draw as the race frame
// runs them (the render pass into its target with the roads, the race
// line, the markers, then the masked picture and the progress). Goal:
// 0.5 ms per frame, no heap allocation in a steady frame (allocs_per_frame,
// counted by the test support's operator new).
//
//   BM_Minimap          the minimap's frame
//   BM_BatchReference   the same number of vertices put straight into the
//                       2D batch as quads: what the minimap's geometry
//                       costs without its own work
//
// markers_per_frame, vertices_per_frame and draws_per_frame are the
// minimap frame's.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "ai/road_curve.h"
#include "ai/road_net.h"
#include "cars/car_record.h"
#include "cars/trailers.h"
#include "demo_bench_main.h"
#include "demo_tree_bench.h"
#include "frame/input.h"
#include "game/frame_order.h"
#include "hud/hud_startup.h"
#include "hud/map/minimap.h"
#include "physics/world.h"
#include "platform/gfx/null_device.h"
#include "render/batch2d.h"
#include "render/engine_fonts.h"
#include "state/engine_frame.h"
#include "state/race_info.h"
#include "state/race_state.h"
#include "state/traffic_car.h"
#include "state/views.h"
#include "support/alloc_count.h"
#include "traffic/traffic_load.h"

namespace {

constexpr int kTraffic = 250;
constexpr int kTrailers = 40;

KTB::CF_NDDataSet g_Data;
uint32_t g_Vertices = 0;  // the minimap frame's vertices in the batch

// 250 traffic cars spread over the demo roads, along their curves; every
// sixth tows a trailer 60 units behind it.
struct Traffic {
  std::unique_ptr<TrafficCar[]> cars{new TrafficCar[kTraffic]};
  TrafficType type{};  // no body model: the markers take its collision box
  TrafficCar* raceCars = TrafficCarArray;
  int32_t raceCarCount = TrafficCarCount;
  TrafficType* raceTypes = TrafficTypeArray;
  int32_t raceTypeCount = TrafficTypeCount;
  int32_t used[kTrailers] = {};  // the trailer slots taken
  int32_t usedCount = 0;
  Traffic() {
    type.BodyModel = -1;
    const float box[6] = {-9, 0, -20, 9, 14, 20};
    std::copy(box, box + 3, type.BoxMin);
    std::copy(box + 3, box + 6, type.BoxMax);
    const int32_t segments = RoadNetwork.segmentCount;
    for (int i = 0; i < kTraffic; ++i) {
      TrafficCar& t = cars[i];
      t.Init();
      const RoadSegment& s = RoadNetwork.segments[i % segments];
      const float u = (float(i / segments) + 0.5f) / float(kTraffic / segments + 1);
      const Vec3 p = RoadCurvePoint(s.start, u), d = RoadCurveDerivative(s.start, u);
      const float l = std::sqrt(d.x * d.x + d.z * d.z) + 1e-6f;
      t.position = Vec3{p.x * 0.1f, p.y * 0.1f, p.z * 0.1f};
      t.rotation = Mat3{{d.z / l, 0, -d.x / l, 0, 1, 0, d.x / l, 0, d.z / l}};
      t.Mass = i % 7 == 0 ? 9000.0f : i % 3 == 0 ? 3000.0f : 1200.0f;
      t.TypeIndex = 0;
      t.InUse = 1;
      t.OwnIndex = i;
      int32_t slot = -1;  // a trailer slot the race leaves free
      if (i % 6 == 0 && usedCount < kTrailers) {
        for (int32_t k = 0; k < kTrailerSlots && slot < 0; ++k)
          if (TrailerArray[k].Free) slot = k;
      }
      if (slot >= 0) {
        used[usedCount++] = slot;
        Haenger& h = TrailerArray[slot];
        h.Free = 0;
        h.Type = -1;
        h.Body.mass = 4000;
        h.Body.position = Vec3{(p.x - d.x / l * 60) * 0.1f, p.y * 0.1f, (p.z - d.z / l * 60) * 0.1f};
        h.Body.rotation = t.rotation;
        t.TrailerIndex = slot;
      }
    }
    TrafficCarArray = cars.get();
    TrafficCarCount = kTraffic;
    TrafficTypeArray = &type;
    TrafficTypeCount = 1;
  }
  // The race's own traffic comes back before the race is unloaded.
  ~Traffic() {
    TrafficCarArray = raceCars;
    TrafficCarCount = raceCarCount;
    TrafficTypeArray = raceTypes;
    TrafficTypeCount = raceTypeCount;
    for (int i = 0; i < usedCount; ++i) TrailerArray[used[i]].Free = 1;
  }
};

// The demo race counted down and driven four seconds along its race line,
// through the simulation step and the HUD's update; false when it does
// not load.
bool StartRace() {
  RaceInfo = StartRaceInfo = testsupport::DemoRaceInfo({1, 2});
  RaceUnloaded = false;
  LoaderBusy = 1;
  LoadRaceThread(&RaceInfo);
  if (!RaceLoaded.load() || !CurrentPhysicsWorld || RoadNetwork.segmentCount <= 0) return false;
  testsupport::SkipStartFlight();
  CurrentPhysicsWorld->solverThreads = 1;
  GameSwitches.DrivetrainSwitch2 = 1;
  GameSwitches.MinimapOn = 1;
  FrameTime = 0.02f;
  PlayerInput[0].present = true;
  CurrentView = &Views[0];
  for (int i = 0; i < 350; ++i) {
    const bool go = RaceState == 1;
    PlayerInput[0].throttle = go ? 1.0f : 0.0f;
    PlayerInput[0].steering = go ? testsupport::SteerAlongRaceLine(CarArray[0]) : 0.0f;
    const uint32_t before = PlayerInput[0].actions;
    PlayerInput[0].actions = go && CarArray[0].Drive.Gear == 0 ? 1u : 0u;
    PlayerInput[0].actionsChanged = PlayerInput[0].actions ^ before;
    SimulationStep();
    Views[0].ViewHud.Update();
  }
  return RaceState == 1;
}

HUDElement_Map2* Minimap() {
  for (HUDElement* e = Views[0].ViewHud.Head; e; e = e->Next)
    if (auto* m = dynamic_cast<HUDElement_Map2*>(e)) return m;
  return nullptr;
}

void MinimapFrame(HUDElement_Map2* map) {
  map->Update(FrameTime);
  map->Draw();
}

void BM_Minimap(benchmark::State& state) {
  if (!StartRace() || !Minimap()) {
    state.SkipWithError("the demo race did not start");
    return;
  }
  HUDElement_Map2* map = Minimap();
  auto traffic = std::make_unique<Traffic>();
  auto* null = static_cast<gfx::NullDevice*>(DeviceD3D);
  CurrentView = &Views[0];
  DeviceD3D->BeginScene();
  Set2DVirtualProjection();
  for (int i = 0; i < 100; ++i) MinimapFrame(map);  // into the steady state
  null->ClearDraws();
  uint64_t frames = 0;
  const uint64_t allocationsBefore = testsupport::AllocationCount();
  for (auto _ : state) {
    MinimapFrame(map);
    ++frames;
    null->ClearDraws();  // the device's log, not the game's
  }
  const uint64_t allocations = testsupport::AllocationCount() - allocationsBefore;
  state.counters["allocs_per_frame"] = frames ? double(allocations) / double(frames) : 0.0;
  state.counters["markers_per_frame"] = double(LastMinimapMarkerCount());

  // The frame's vertices, for the reference (the batch starts empty).
  Swap2DBatchBuffers();
  MinimapFrame(map);
  g_Vertices = Batch2D.vertexEnd;
  state.counters["draws_per_frame"] = double(null->draws().size());
  state.counters["vertices_per_frame"] = double(g_Vertices);
  DeviceD3D->EndScene();
  traffic.reset();
  UnloadRace(0);
}
BENCHMARK(BM_Minimap)->Unit(benchmark::kMicrosecond)->Iterations(5000);

// The minimap frame's vertices as quads of four vertices and six indices
// (a marker's piece, the most common one) with the map texture, then one
// flush.
void BM_BatchReference(benchmark::State& state) {
  if (g_Vertices == 0) {
    state.SkipWithError("BM_Minimap did not run first");
    return;
  }
  const uint32_t quads = g_Vertices / 4;
  auto* null = static_cast<gfx::NullDevice*>(DeviceD3D);
  const Vertex2D quad[4] = {{0, 0, 0, 0xFFFFFFFFu, 0, 0, 0, 0},
                            {8, 0, 0, 0xFFFFFFFFu, 1, 0, 0, 0},
                            {8, 0, 8, 0xFFFFFFFFu, 1, 1, 0, 0},
                            {0, 0, 8, 0xFFFFFFFFu, 0, 1, 0, 0}};
  static const uint16_t kIndices[6] = {0, 1, 2, 0, 2, 3};
  CurrentView = &Views[0];
  DeviceD3D->BeginScene();
  Set2DVirtualProjection();
  for (auto _ : state) {
    for (uint32_t q = 0; q < quads; ++q) DrawMesh2D(quad, MapTexture(), kIndices, 4, 6, true);
    Flush2DBatch();
    null->ClearDraws();
  }
  DeviceD3D->EndScene();
  state.counters["vertices_per_frame"] = double(g_Vertices);
}
BENCHMARK(BM_BatchReference)->Unit(benchmark::kMicrosecond)->Iterations(5000);

}  // namespace

int main(int argc, char** argv) {
  return RunOnDemoTree(argc, argv, "bench_minimap", [](const testsupport::TempDir&) {
    if (!benchsupport::StartNullRace(g_Data)) return false;
    LoadEngineFonts();
    CreateAllHUDDeviceObjects();
    benchmark::RunSpecifiedBenchmarks();
    ReleaseAllHUDDeviceObjects();
    FreeEngineFonts();
    benchsupport::StopNullRace();
    return true;
  });
}
