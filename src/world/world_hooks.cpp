/*
 * Defines the single hook table the program shares; its hooks start null.
 */
#include "world/world_hooks.h"

WorldHooks g_WorldHooks;
