#include "world/effects/debris_bursts.h"

void DrawDebrisBursts() {}
