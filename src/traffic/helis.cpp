#include "traffic/helis.h"

AniXBody HeliArray[kHeliSlots];
int32_t HeliCount = 0;
