#include "world/scenario_light.h"

float SunDirection[3] = {-0.78446454f, 0.58834841f, -0.19611613f};
uint32_t SunCol = 0xFFFFFF;
uint32_t AmbCol = 0x404040;
bool SunDimmed = false;
int32_t ParticleDrawBudget = 0;
