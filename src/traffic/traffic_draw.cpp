#include "traffic/traffic_draw.h"

void DrawNearTrafficCarShadows() {}
