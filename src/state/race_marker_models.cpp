/*
 * Defines the shared marker and gate model handles, which start as not loaded.
 */
#include "state/race_marker_models.h"

// All 27 slots are spelled out because an omitted one would become 0, not -1.
int32_t RaceMarkerModels[kRaceMarkerModelCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                                   -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

GateModelChoice GateModels;
