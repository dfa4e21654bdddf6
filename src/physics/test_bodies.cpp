/*
 * Defines the draw call as a no-op: it touches no state.
 */
#include "physics/test_bodies.h"

void DrawTestBodies() {}
