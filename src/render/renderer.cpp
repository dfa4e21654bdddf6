#include "render/renderer.h"

#include "frame/call_trace.h"
#include "hud/hud_startup.h"

// Until the device layer is in place the renderer brings up nothing of its
// own; it runs the HUD layout scripts in their place in the start-up order.

uint64_t VideoMemoryBytes = 0;

bool InitRenderer() {
  RecordSubsystemCall("InitRenderer");
  LoadCombiLayout();
  LoadMapLayout();
  LoadInfoTopLayout();
  LoadInfoBtmLayout();
  LoadDistInfoLayout();
  LoadEventLayout();
  return true;
}

void ReleaseRenderer() {
  RecordSubsystemCall("ReleaseRenderer");
}

void QueryVideoMemory() {
  RecordSubsystemCall("QueryVideoMemory");
  VideoMemoryBytes = 0;
}
