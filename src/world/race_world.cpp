#include "world/race_world.h"

void InitExplosionTemplates() {}

void CollectBlinkLights() {}

void ResetPropPool() {}

void PlaceScenarioObjectBodies() {}

void ResetTouchedProps() {}

void RelinkPropBodies() {}
