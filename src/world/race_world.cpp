/*
 * An empty step: calling it changes no state and returns.
 */
#include "world/race_world.h"

void CollectBlinkLights() {}
