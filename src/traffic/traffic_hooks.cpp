/*
 * Defines the shared hook table; its pointer stays null until filled.
 */
#include "traffic/traffic_hooks.h"

TrafficHooks g_TrafficHooks;
