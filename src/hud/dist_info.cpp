// The distance bar's layout script through the common frame; its keys come
// with the bar.
#include "frame/call_trace.h"
#include "hud/hud_startup.h"
#include "hud/layout_script.h"

void LoadDistInfoLayout() {
  RecordSubsystemCall("LoadDistInfoLayout");
  RunLayoutScript("stdstuff\\distinfo.lua", nullptr);
}
