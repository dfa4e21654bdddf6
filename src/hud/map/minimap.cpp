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
    r.List("ReferenceRect", l.ReferenceRect, 4);
    const bool width = r.Number("ElementWidth", &l.ElementWidth);
    const bool height = r.Number("ElementHeight", &l.ElementHeight);
    const float w = l.ReferenceRect[2] - l.ReferenceRect[0], h = l.ReferenceRect[3] - l.ReferenceRect[1];
    if (!height && w != 0)
      l.ElementHeight = h * l.ElementWidth / w;
    else if (height && !width && h != 0)
      l.ElementWidth = w * l.ElementHeight / h;
    r.EnterGroup("RenderMap");
    float zoom = 0;
    if (r.Number("MinZoom", &zoom)) l.MinZoom = zoom * 10;
    if (r.Number("MaxZoom", &zoom)) l.MaxZoom = zoom * 10;
    r.LeaveGroup();
  });
}
