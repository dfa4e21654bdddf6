// The minimap as far as the set-up needs it: its size and zoom from map.lua.
// The map itself and the rest of its keys come with the minimap.
#include "hud/map/minimap.h"

#include "frame/call_trace.h"
#include "hud/hud_startup.h"
#include "hud/layout_script.h"

MapLayoutRecord MapLayout;

void LoadMapLayout() {
  RecordSubsystemCall("LoadMapLayout");
  RunLayoutScript("stdstuff\\map.lua", [](LayoutReader& r) {
    MapLayoutRecord& l = MapLayout;
    ReadLayoutSpace(r, l.ReferenceRect, &l.ElementWidth, &l.ElementHeight);
    r.EnterGroup("RenderMap");
    float zoom = 0;
    if (r.Number("MinZoom", &zoom)) l.MinZoom = zoom * 10;
    if (r.Number("MaxZoom", &zoom)) l.MaxZoom = zoom * 10;
    r.LeaveGroup();
  });
}
