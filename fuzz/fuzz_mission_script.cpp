// Feeds arbitrary bytes to the mission scripts and runs them: the input is
// the ".lc" file of a mission script, run in a fresh mission state (with the
// engine's libraries, under the instruction budget and the memory cap of a
// mission) on a level grid of 8 x 8 cells, followed by one step of the script
// world (timers, the on-cancel timeout, a collection step). A script may not
// read the files placed beside the game folder (their access time would
// move), nor hold more than its cap.
#include <fcntl.h>
#include <lua.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>

#include "frame/script_budget.h"
#include "fuzz_support.h"
#include "script/script_world.h"
#include "state/engine_frame.h"
#include "state/scenario_records.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

const char* const kOutside[] = {"outside.lua", "outside.lc"};

// The files beside the game folder, last read "never" (their access time
// moves when anything reads them).
void PlaceOutsideFiles() {
  for (const char* name : kOutside) {
    const std::filesystem::path p = fuzz_support::TreeRoot() / name;
    std::ofstream(p) << "Outside = true\n";
    const struct timespec times[2] = {{0, 0}, {0, UTIME_NOW}};
    Check(::utimensat(AT_FDCWD, p.c_str(), times, 0) == 0);
  }
}

bool OutsideFilesRead() {
  for (const char* name : kOutside) {
    struct stat st;
    if (::stat((fuzz_support::TreeRoot() / name).c_str(), &st) != 0 || st.st_atim.tv_sec != 0) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::EnterTree();
  PlaceOutsideFiles();
  Check(!OutsideFilesRead());
  QuadGrid.width = QuadGrid.height = 8;
  QuadGrid.cellCount = 64;
  QuadGrid.cells = new Quad[64]();
  InitScriptWorld();
  ScriptInstructionLimit = 2000000;
  ScriptMemoryLimit = size_t(16) << 20;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzz_support::WriteTreeFile("Missions/f.lc", data, size)) return 0;
  MakeFreshMissionState();
  RunMissionScript("Missions\\f.lua");
  FrameTime = 0.04f;
  StepScriptWorld();
  if (lua_State* L = g_ScriptWorld.State) Check(ScriptMemoryUsed(L) <= ScriptMemoryLimit);
  Check(!OutsideFilesRead());
  return 0;
}
