#pragma once

#include "state/hud_list.h"

// The arrow that points a single-view race's player to the next waypoint.
class HUDElement_Waypoint : public HUDElement {};
