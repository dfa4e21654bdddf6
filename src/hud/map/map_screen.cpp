#include "hud/map/map_screen.h"

HUDElement_MapInfos::HUDElement_MapInfos() {
  Kind = kHudKindMapInfos;
}

HUDElement_MapButtons::HUDElement_MapButtons() {
  Kind = kHudKindMapButtons;
}
