/*
 * Defines the shared state of the active route, initially without entries.
 */
#include "state/active_route.h"

RouteWaypoint* ActiveRoute = nullptr;
int32_t ActiveRouteCount = 0;
int32_t ActiveRouteIndex = -1;
int32_t RouteCountOffset = 1;
