// Feeds arbitrary bytes to the trigger file loader as
// "Scenarios\Fuzz\V1\Fuzz.trg" in a fresh mission state, then moves objects
// through whatever loaded: every cell link must name a volume in use, every
// trigger entry a first volume, and the queries and events must stay inside
// the records.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "frame/debug_log.h"
#include "script/script_world.h"
#include "script/trigger_tables.h"
#include "script/triggers.h"
#include "state/scenario_records.h"

namespace {

std::filesystem::path g_Root;

void RemoveRoot() {
  std::error_code ec;
  std::filesystem::current_path("/", ec);
  std::filesystem::remove_all(g_Root, ec);
}

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* tmp = std::getenv("TMPDIR");
  g_Root = std::filesystem::path(tmp && *tmp ? tmp : "/tmp") / ("ec_fuzz_trg_" + std::to_string(::getpid()));
  std::filesystem::create_directories(g_Root / "Scenarios/Fuzz/V1");
  std::filesystem::current_path(g_Root);
  std::atexit(RemoveRoot);
  DebugLogSetCapture([](std::string_view line) {
    volatile size_t sink = line.size();
    (void)sink;
  });
  QuadGrid.width = QuadGrid.height = 8;
  InitScriptWorld();
  ScriptInstructionLimit = 100000;  // chunks that loop are stopped quickly
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* f = std::fopen("Scenarios/Fuzz/V1/Fuzz.trg", "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);

  g_ScriptWorld.Clear(false, false);
  LoadTriggerFile("Scenarios\\Fuzz\\V1\\Fuzz.trg", true);

  const ScriptWorld& w = g_ScriptWorld;
  Check(w.RecordsUsed <= w.RecordCapacity && w.LinksUsed <= w.LinkCapacity);
  if (w.CellHeads) {
    const int64_t cells = int64_t(w.GridWidth) * w.GridHeight;
    for (int64_t c = 0; c < cells; ++c) {
      int32_t steps = 0;
      for (int32_t l = w.CellHeads[c]; l >= 0; l = w.Links[l].Next) {
        Check(l < w.LinkCapacity && ++steps <= w.LinksUsed);
        const int32_t r = w.Links[l].Record;
        Check(r >= 0 && r < w.RecordCapacity && (w.Records[r].Flags & kTriggerInUse));
      }
    }
  }
  for (int i = 0; i < kTriggerObstacleSlots && TriggerObstacles[i].Record; ++i)
    Check(TriggerIndexOf(TriggerObstacles[i].Record) >= 0);

  // Objects across the grid in the four categories of the file's first flags,
  // with the volumes' centres as their paths' ends.
  TriggerEntry entries[kCarTriggerEntries];
  int32_t count = 0;
  for (int32_t i = 0; i < w.RecordCapacity && i < 64; ++i) {
    if (!(w.Records[i].Flags & kTriggerInUse)) continue;
    const float* c = w.Records[i].Centre;
    const float from[3] = {c[0] - 900.0f, c[1], c[2] + 300.0f};
    const uint32_t category = 0x01000000u << (i % 6);
    TestObjectTriggers(from, c, category, entries, &count, kCarTriggerEntries, "Cars", i);
    for (int32_t e = 0; e < count; ++e) {
      const int32_t t = entries[e].Trigger;
      Check(t >= 0 && t < w.RecordCapacity && w.Records[t].First == t && entries[e].State >= 0 &&
            entries[e].State <= 2);
      Check(e == 0 || entries[e - 1].Trigger < t);
    }
  }
  return 0;
}
