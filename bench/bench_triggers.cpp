// Trigger queries and the script binding, the two script paths that run
// every step:
//  - QueryTriggers for 8 race cars and 250 other moving objects against
//    1,000 volumes on a 16 x 16 grid: time per simulation step (the goal is
//    50 us or less);
//  - a read of a car field through the binding from Lua: time per access,
//    beside the same read from a plain table and from a userdata whose
//    __index is a table, in the same state, and their ratios.
#include <benchmark/benchmark.h>
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "cars/car_record.h"
#include "platform/memory.h"
#include "script/lua_binding.h"
#include "script/script_world.h"
#include "script/triggers.h"
#include "state/car_record.h"
#include "state/scenario_records.h"

namespace {

constexpr int kVolumes = 1000;
constexpr int kCars = 8;
constexpr int kOthers = 250;
constexpr int kGridCells = 16;
constexpr float kHalfWorld = kGridCells * 1024.0f / 2.0f;

struct Random {
  uint32_t state = 12345;
  float Unit() {
    state = state * 1664525u + 1013904223u;
    return float(state >> 8) / float(1 << 24);
  }
  float Range(float lo, float hi) { return lo + (hi - lo) * Unit(); }
};

struct Mover {
  float position[3];
  float velocity[3];  // world units per second
  uint32_t category;
  TriggerEntry entries[kCarTriggerEntries];
  int32_t count;
  int32_t capacity;
};

// 1,000 turned boxes of 10 to 150 units across, most of them active, over the
// whole grid; movers at car and traffic speeds.
void BuildScene(std::vector<Mover>* movers) {
  QuadGrid = QuadGridRecord{};
  QuadGrid.width = QuadGrid.height = kGridCells;
  InitScriptWorld();
  g_ScriptWorld.Reserve(kVolumes, 0);
  Random rnd;
  const uint32_t categories[] = {kTriggerPlayerCar | kTriggerOtherCar, kTriggerTrafficCar,
                                 kTriggerPlayerCar | kTriggerOtherCar | kTriggerTrafficCar,
                                 kTriggerHelicopter | kTriggerTrainFront | kTriggerTrainRear};
  for (int i = 0; i < kVolumes; ++i) {
    const float centre[3] = {rnd.Range(-kHalfWorld, kHalfWorld), rnd.Range(0, 50),
                             rnd.Range(-kHalfWorld, kHalfWorld)};
    const float angle = rnd.Range(0, 6.2831853f);
    const float sx = rnd.Range(5, 75), sy = rnd.Range(20, 100), sz = rnd.Range(5, 75);
    const float axes[9] = {std::cos(angle) * sx,  0, std::sin(angle) * sx, 0, sy, 0,
                           -std::sin(angle) * sz, 0, std::cos(angle) * sz};
    const uint32_t flags = categories[i % 4] | (i % 10 ? kTriggerActive : 0u);
    g_ScriptWorld.AddTrigger(centre, axes, flags, ("V" + std::to_string(i / 2)).c_str());
  }
  for (int i = 0; i < kCars + kOthers; ++i) {
    Mover m{};
    const float speed = i < kCars ? rnd.Range(200, 600) : rnd.Range(80, 250);
    const float heading = rnd.Range(0, 6.2831853f);
    m.position[0] = rnd.Range(-kHalfWorld, kHalfWorld);
    m.position[2] = rnd.Range(-kHalfWorld, kHalfWorld);
    m.velocity[0] = std::cos(heading) * speed;
    m.velocity[2] = std::sin(heading) * speed;
    m.category = i < kCars ? (i == 0 ? kTriggerPlayerCar : kTriggerOtherCar) : kTriggerTrafficCar;
    m.capacity = i < kCars ? kCarTriggerEntries : kVehicleTriggerEntries;
    movers->push_back(m);
  }
}

void BM_QueryTriggersPerStep(benchmark::State& state) {
  platform::TuneAllocator();
  std::vector<Mover> movers;
  BuildScene(&movers);
  constexpr float dt = 1.0f / 50.0f;
  int64_t entries = 0;
  for (auto _ : state) {
    for (Mover& m : movers) {
      float to[3] = {m.position[0] + m.velocity[0] * dt, 0, m.position[2] + m.velocity[2] * dt};
      for (int k : {0, 2})
        if (std::fabs(to[k]) > kHalfWorld) to[k] = -to[k] * 0.999f;  // round the world
      m.count = QueryTriggers(m.position, to, m.category, m.entries, m.count, m.capacity);
      entries += m.count;
      m.position[0] = to[0];
      m.position[2] = to[2];
    }
  }
  // Printed in seconds with an SI prefix ("21.4us").
  state.counters["time_per_step"] = benchmark::Counter(
      double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["entries_per_step"] = double(entries) / double(state.iterations());
  DestroyScriptWorld();
}
BENCHMARK(BM_QueryTriggersPerStep)->Unit(benchmark::kMicrosecond);

// A class with as many members as the car's, the fields read are real
// fields of the car record.
std::vector<BindingRecord> CarLikeClass() {
  AutoStruct& car = CarArray[0];
  auto at = [&](const void* field) {
    return int32_t(static_cast<const char*>(field) - reinterpret_cast<const char*>(&car));
  };
  std::vector<BindingRecord> c;
  c.push_back({"Car", int32_t(sizeof(AutoStruct)), kBindHeader, nullptr, nullptr, 0, 0});
  c.push_back({"Damage", at(&car.Race.Damage), kBindFloat, nullptr, nullptr, 0, 1});
  c.push_back({"Lap", at(&car.Race.Lap), kBindInt32, nullptr, nullptr, 0, 1});
  c.push_back({"Position", at(&car.Race.Position), kBindInt32, nullptr, nullptr, 0, 1});
  c.push_back({"Visibility", at(&car.Present), kBindBool, nullptr, nullptr, 0, 1});
  c.push_back({"NitroAllowed", at(&car.NitroAllowed), kBindBool, nullptr, nullptr, 0, 1});
  static std::vector<std::string> names;
  for (int i = 0; i < 40; ++i) names.push_back("Field" + std::to_string(i));
  for (const std::string& n : names)
    c.push_back({n.c_str(), at(&car.Flags), kBindUInt32, nullptr, nullptr, 0, 0});
  c.push_back({nullptr, 0, 0, nullptr, nullptr, 0, 0});
  return c;
}

// One state holds the three ways a script may read a field "Damage": the
// bound car record, a plain table, and a userdata whose metatable's __index
// is a table. Each is read 1,000 times by a chunk of its own.
struct FieldReads {
  lua_State* L = nullptr;
  int chunks[3] = {};

  FieldReads() {
    InitCarArray();
    CarArray[0].Race.Damage = 0.25f;
    static std::vector<BindingRecord> carClass = CarLikeClass();
    L = luaL_newstate();
    luaL_openlibs(L);
    RegisterLuaObjectMetatable(L);
    PushLuaObject(L, carClass.data(), &CarArray[0], true);
    lua_setglobal(L, "car");
    luaL_dostring(L,
                  "plain = {Damage = 0.25, Lap = 1, Position = 2}\n"
                  "for i = 0, 39 do plain['Field' .. i] = i end");
    lua_newuserdata(L, 16);
    lua_newtable(L);
    lua_getglobal(L, "plain");
    lua_setfield(L, -2, "__index");
    lua_setmetatable(L, -2);
    lua_setglobal(L, "indexed");
    for (int k = 0; k < 3; ++k) {
      const std::string chunk = std::string("local h, s = ") +
                                (k == 0   ? "car"
                                 : k == 1 ? "plain"
                                          : "indexed") +
                                ", 0\nfor i = 1, 1000 do s = s + h.Damage end\nreturn s";
      luaL_loadstring(L, chunk.c_str());
      chunks[k] = luaL_ref(L, LUA_REGISTRYINDEX);
    }
  }
  ~FieldReads() { lua_close(L); }
  void Run(int k) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, chunks[k]);
    lua_call(L, 0, 1);
    benchmark::DoNotOptimize(lua_tonumber(L, -1));
    lua_pop(L, 1);
  }
};
constexpr int kReads = 1000;

// Arg 0: the binding; 1: a plain table; 2: a userdata with a table __index.
void BM_BindingReadOfACarField(benchmark::State& state) {
  platform::TuneAllocator();
  FieldReads reads;
  const int k = int(state.range(0));
  for (auto _ : state) reads.Run(k);
  state.counters["time_per_access"] = benchmark::Counter(
      double(state.iterations()) * kReads, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BindingReadOfACarField)->Arg(0)->Arg(1)->Arg(2)->ArgName("kind")->Unit(benchmark::kMicrosecond);

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The three in turn, a thousand reads each: ratio = binding / userdata with
// a table __index, and binding / plain table.
void BM_BindingReadRatio(benchmark::State& state) {
  platform::TuneAllocator();
  FieldReads reads;
  double t[3] = {};
  for (auto _ : state) {
    for (int k = 0; k < 3; ++k) {
      const double t0 = Now();
      reads.Run(k);
      t[k] += Now() - t0;
    }
  }
  const double n = double(state.iterations()) * kReads;
  state.counters["binding_ns"] = 1e9 * t[0] / n;
  state.counters["table_ns"] = 1e9 * t[1] / n;
  state.counters["udata_index_ns"] = 1e9 * t[2] / n;
  state.counters["ratio_to_udata"] = t[0] / t[2];
  state.counters["ratio_to_table"] = t[0] / t[1];
}
BENCHMARK(BM_BindingReadRatio)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
