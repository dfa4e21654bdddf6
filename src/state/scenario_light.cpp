/*
 * Storage for the scenario's light and effect values, with a reset that returns the six sky
 * colours, and nothing else, to their defaults.
 */
#include "state/scenario_light.h"

// Unit length: the squares 0.6154 + 0.3462 + 0.0385 add up to 1.
const float kSunDirectionDefault[3] = {-0.78446454f, 0.58834841f, -0.19611613f};
float SunDirection[3] = {kSunDirectionDefault[0], kSunDirectionDefault[1], kSunDirectionDefault[2]};

uint32_t FogCol = kFogColDefault;
uint32_t SunCol = 0xFFFFFF;
// Darker than kAmbColDefault, which replaces it at the first reset.
uint32_t AmbCol = 0x404040;
uint32_t WlkAmb = kWlkAmbDefault;
uint32_t WlkSun = kWlkSunDefault;
uint32_t CarShd = kCarShdDefault;

void SetDefaultSkyColours() {
  FogCol = kFogColDefault;
  SunCol = kSunColDefault;
  AmbCol = kAmbColDefault;
  WlkAmb = kWlkAmbDefault;
  WlkSun = kWlkSunDefault;
  CarShd = kCarShdDefault;
}

bool SunDimmed = false;
int32_t ParticleDrawBudget = 0;
