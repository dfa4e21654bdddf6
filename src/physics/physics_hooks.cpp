/*
 * Defines the one shared hook table; test a hook for null before calling it.
 */
#include "physics/physics_hooks.h"

PhysicsHooks g_PhysicsHooks;
