/*
 * Provides an empty colour update; calling it changes no state.
 */
#include "race/checkpoint_gates.h"

void UpdateCheckpointGateColours() {}
