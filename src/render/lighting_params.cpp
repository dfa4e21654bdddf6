/*
 * Gives the lighting globals their built-in values. Only constant initialisers are used, so the
 * values stand before any start-up function runs, which the lighting table's capture of defaults
 * depends on. Compress and TexDeCol are integers, and their table rows must say so.
 */
#include "render/lighting_params.h"

float Exposure = 0.4825f;
float ExpLevel = 0.0478f;
float ExpoFin = 1.0f;
float Contrast = 1.6f;
int32_t Compress = 1;
int32_t TexDeCol = 20;
float SunColR = 2.0f, SunColG = 1.48f, SunColB = 1.217f, SunLevel = 1.414f;
float AmbLevel = 2.0f;
float AmbObLR = 0.612f, AmbObLG = 0.843f, AmbObLB = 1.0f;
float AmbObHR = 0.348f, AmbObHG = 0.645f, AmbObHB = 1.0f;
float AmbLObj = 0.1458f, AmbLTrx = 0.3f;
float GrsAmbR = 1.0f, GrsAmbG = 1.0f, GrsAmbB = 1.0f, GrassAmb = 2.0f;
float GrsSunR = 1.0f, GrsSunG = 1.0f, GrsSunB = 1.0f, GrassSun = 2.0f;
float FogColR = 0.3632f, FogColG = 0.52f, FogColB = 0.729f, FogLevel = 0.2165f;
float SkyCol1R = 0.632f, SkyCol1G = 0.843f, SkyCol1B = 1.0f;
float SkyCol2R = 0.092f, SkyCol2G = 0.311f, SkyCol2B = 0.899f;
float SkyLevel = 0.7727f, SkyRefl = 2.0f;
float ColBlend = 1.0f;
float Bloom = 1.0f;
float SunBloom = 40.0f;
