// Feeds arbitrary bytes to the tuning scripts "stdstuff\ObjValues.lua" and
// "stdstuff\ObjViewDists.lua", run as scripts under their instruction budget
// and the memory cap, and their tables read back.
#include <cstdint>

#include "frame/script_budget.h"
#include "frame/tuning_script.h"
#include "fuzz_support.h"
#include "render/obj_values.h"
#include "world/obj_view_dists.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::EnterTree();
  TuningScriptInstructionLimit = 2000000;
  ScriptMemoryLimit = size_t(16) << 20;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size % 2 == 0) {
    if (!fuzz_support::WriteTreeFile("stdstuff/ObjValues.lc", data, size)) return 0;
    LoadObjValues();
    (void)GetObjValue("Objects\\Bank.mox");
    (void)GetObjValue("");
    ClearObjValues();
  } else {
    if (!fuzz_support::WriteTreeFile("stdstuff/ObjViewDists.lc", data, size)) return 0;
    LoadObjViewDists();
    ClearObjViewDists();
  }
  return 0;
}
