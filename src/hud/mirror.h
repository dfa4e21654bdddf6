#pragma once

#include "state/hud_list.h"

// The rear-view mirror of a single-view race: the scene behind the watched
// car, rendered through a view record of its own.
class HUDElement_Mirror : public HUDElement {};
