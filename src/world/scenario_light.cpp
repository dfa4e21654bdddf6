/*
 * Defines the shared light, fog and sky values as plain globals, whose start values stand until a
 * load overwrites them. SetDefaultSkyColours puts back the six packed colours and leaves the float
 * colours and the sun direction alone.
 */
#include "world/scenario_light.h"

// Unit form of (-4, 3, -1): each part is divided by the square root of 26.
const float kSunDirectionDefault[3] = {-0.78446454f, 0.58834841f, -0.19611613f};
float SunDirection[3] = {kSunDirectionDefault[0], kSunDirectionDefault[1], kSunDirectionDefault[2]};

uint32_t FogCol = kFogColDefault;
uint32_t SunCol = 0xFFFFFF;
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

float SunColR = 2.0f, SunColG = 1.48f, SunColB = 1.217f, SunLevel = 1.414f;
float FogColR = 0.3632f, FogColG = 0.52f, FogColB = 0.729f;
float SkyCol1R = 0.632f, SkyCol1G = 0.843f, SkyCol1B = 1.0f;
float SkyCol2R = 0.092f, SkyCol2G = 0.311f, SkyCol2B = 0.899f;
float GrsSunR = 1.0f, GrsSunG = 1.0f, GrsSunB = 1.0f, GrassSun = 2.0f;
