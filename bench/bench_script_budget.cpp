// What the scripts' budget costs a call, beside the same call without it, in
// one run and one mission state:
//  - the plain lua_pcall of an empty function (the reference);
//  - the same call inside a budget (StartScriptBudget, lua_pcall,
//    EndScriptBudget), and through ScriptPCall, as the engine calls;
//  - one timer callback (UpdateTimers with one timer due);
//  - one trigger callback (an OnHold of one car standing in a trigger);
//  - a mission step: StepScriptWorld with 32 timers due, then four cars
//    standing in a trigger, each calling its OnHold;
//  - Engine.TextOut called from the script behind 0, 64, 255 and 256 (the
//    queue's bound) texts that wait to be shown: the first row is the
//    reference of the others, which add only the walk past the waiting texts.
// Each row prints time_per_call (or time_per_step) in nanoseconds.
#include <benchmark/benchmark.h>
#include <lauxlib.h>
#include <lua.h>

#include <string>

#include "frame/script_budget.h"
#include "hud/event_text.h"
#include "platform/memory.h"
#include "script/script_timers.h"
#include "script/script_world.h"
#include "script/trigger_tables.h"
#include "script/triggers.h"
#include "state/engine_frame.h"
#include "state/scenario_records.h"
#include "state/views.h"

namespace {

constexpr float kStep = 0.02f;

// The mission state with an empty global function F, `timers` timers due
// every step, and a trigger "Gate" round the origin whose callbacks do
// nothing.
struct Mission {
  explicit Mission(int timers) {
    platform::TuneAllocator();
    QuadGrid = QuadGridRecord{};
    QuadGrid.width = QuadGrid.height = 8;
    InitScriptWorld();
    g_ScriptWorld.Reserve(0, 0);
    L = g_ScriptWorld.State;
    const float centre[3] = {0, 0, 0};
    const float axes[9] = {40, 0, 0, 0, 50, 0, 0, 0, 40};
    g_ScriptWorld.AddTrigger(centre, axes, kTriggerActive | 0x3F000000u, "Gate");
    const std::string code =
        "function F() end\n"
        "Cars = { [0] = 0, 1, 2, 3 }\n"
        "local function Nothing() end\n"
        "Gate = { OnEnter = Nothing, OnHold = Nothing, OnLeave = Nothing }\n"
        "for i = 1, " +
        std::to_string(timers) + " do Engine.CreateTimer(function() return true end, " +
        std::to_string(kStep) + ") end\n";
    if (luaL_loadbuffer(L, code.data(), code.size(), "bench") != 0 || lua_pcall(L, 0, 0, 0) != 0)
      std::abort();
    BindTriggerTables();
    FrameTime = kStep;
  }
  ~Mission() {
    DestroyScriptWorld();
    FrameTime = 0.0f;
  }
  // One step of `cars` cars standing in the Gate: each calls its OnHold
  // (after the first step, which enters them).
  void StandInGate(int cars) {
    for (int car = 0; car < cars; ++car) {
      const float at[3] = {-15.0f + 10.0f * float(car), 0.0f, 0.0f};
      TestObjectTriggers(at, at, kTriggerPlayerCar, entries[car], &counts[car], kCarTriggerEntries, "Cars",
                         car);
    }
  }
  lua_State* L = nullptr;
  TriggerEntry entries[4][kCarTriggerEntries]{};
  int32_t counts[4]{};
};

void PerCall(benchmark::State& state, const char* name) {
  state.counters[name] = benchmark::Counter(double(state.iterations()),
                                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The reference: F called with lua_pcall, no budget running.
void BM_PlainPcall(benchmark::State& state) {
  Mission m(0);
  for (auto _ : state) {
    lua_getglobal(m.L, "F");
    lua_pcall(m.L, 0, 0, 0);
  }
  PerCall(state, "time_per_call");
}
BENCHMARK(BM_PlainPcall);

// The same call inside a budget of its own.
void BM_PcallInBudget(benchmark::State& state) {
  Mission m(0);
  for (auto _ : state) {
    lua_getglobal(m.L, "F");
    StartScriptBudget(m.L, ScriptInstructionLimit);
    lua_pcall(m.L, 0, 0, 0);
    EndScriptBudget(m.L);
  }
  PerCall(state, "time_per_call");
}
BENCHMARK(BM_PcallInBudget);

// The same call as the engine makes it (the error handler, the budget).
void BM_ScriptPCall(benchmark::State& state) {
  Mission m(0);
  for (auto _ : state) {
    lua_getglobal(m.L, "F");
    ScriptPCall(m.L, 0, 0, "bench");
  }
  PerCall(state, "time_per_call");
}
BENCHMARK(BM_ScriptPCall);

// One timer due each step: UpdateTimers calls it once.
void BM_OneTimerCallback(benchmark::State& state) {
  Mission m(1);
  for (auto _ : state) UpdateTimers();
  PerCall(state, "time_per_call");
}
BENCHMARK(BM_OneTimerCallback);

// One car standing in the Gate: one OnHold a step.
void BM_OneTriggerCallback(benchmark::State& state) {
  Mission m(0);
  m.StandInGate(1);
  for (auto _ : state) {
    BeginTriggerStep();
    m.StandInGate(1);
  }
  PerCall(state, "time_per_call");
}
BENCHMARK(BM_OneTriggerCallback);

// The same car's trigger query with no callback in the Gate's table (the
// query's own share of the row above).
void BM_OneTriggerQueryNoCallback(benchmark::State& state) {
  Mission m(0);
  if (luaL_dostring(m.L, "Gate.OnEnter = nil Gate.OnHold = nil Gate.OnLeave = nil") != 0) std::abort();
  m.StandInGate(1);
  for (auto _ : state) {
    BeginTriggerStep();
    m.StandInGate(1);
  }
  PerCall(state, "time_per_call");
}
BENCHMARK(BM_OneTriggerQueryNoCallback);

// A mission step: 32 timers and four cars holding in the Gate.
void BM_MissionStep(benchmark::State& state) {
  Mission m(32);
  m.StandInGate(4);
  for (auto _ : state) {
    StepScriptWorld();
    m.StandInGate(4);
  }
  PerCall(state, "time_per_step");
}
BENCHMARK(BM_MissionStep);

// Engine.TextOut of a text that never starts behind `range(0)` texts that
// wait in the HUD's queue. Each call queues one text and one goes: below the
// bound the new one is taken out again, at the bound the queue drops its
// oldest; so the rows differ only in the waiting texts a call passes.
void BM_TextOutBehindWaitingTexts(benchmark::State& state) {
  Mission m(0);
  HUDList& hud = Views[0].ViewHud;
  hud = HUDList{};
  if (luaL_dostring(m.L, "function Say() Engine.TextOut('waits', 1e30) end") != 0) std::abort();
  const int waiting = int(state.range(0));
  auto say = [&] {
    lua_getglobal(m.L, "Say");
    lua_pcall(m.L, 0, 0, 0);
  };
  for (int i = 0; i < waiting; ++i) say();
  for (auto _ : state) {
    say();
    if (waiting < kMaxWaitingEvents) delete hud.Tail;
  }
  hud = HUDList{};
  PerCall(state, "time_per_call");
}
BENCHMARK(BM_TextOutBehindWaitingTexts)->Arg(0)->Arg(64)->Arg(255)->Arg(kMaxWaitingEvents);

}  // namespace

BENCHMARK_MAIN();
