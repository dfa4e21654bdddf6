// Feeds arbitrary bytes to the HUD's layout scripts, run as the HUD's
// start-up runs them (each input as one of the six scripts, by its length)
// under a small instruction budget and the scripts' memory cap: every run
// ends, whatever the script does, and takes no more memory than its cap.
#include <cstdint>
#include <string>

#include "frame/script_budget.h"
#include "fuzz_support.h"
#include "hud/event_text.h"
#include "hud/hud_startup.h"
#include "hud/layout_script.h"

namespace {

struct Script {
  const char* file;
  void (*load)();
};
constexpr Script kScripts[] = {
    {"stdstuff/event.lc", LoadEventLayout},     {"stdstuff/tachos/combi.lc", LoadCombiLayout},
    {"stdstuff/map.lc", LoadMapLayout},         {"stdstuff/info_top.lc", LoadInfoTopLayout},
    {"stdstuff/info_btm.lc", LoadInfoBtmLayout}, {"stdstuff/distinfo.lc", LoadDistInfoLayout},
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::EnterTree();
  LayoutScriptInstructionLimit = 2000000;
  ScriptMemoryLimit = size_t(16) << 20;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Script& s = kScripts[size % (sizeof kScripts / sizeof kScripts[0])];
  if (!fuzz_support::WriteTreeFile(s.file, data, size)) return 0;
  s.load();
  return 0;
}
