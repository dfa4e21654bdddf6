#pragma once

#include <cstdint>

// The scenario lighting parameters: named values that set the look of a
// scenario (exposure and tone mapping, sun, ambient, grass, fog and sky
// colours, bloom), each a global with a built-in value that a scenario may
// override (its start-view file sets the sun, fog, sky and grass-sun values;
// its lighting file may set any of them). Listed in the order of the
// parameter table; the camera pass turns them into shader constants every
// view.
extern float Exposure;    // "Exposure"
extern float ExpLevel;    // "ExpLevel"
extern float ExpoFin;     // " ExpoFin"
extern float Contrast;    // "Contrast"
extern int32_t Compress;  // "Compress"
extern int32_t TexDeCol;  // "TexDeCol", percent
extern float SunColR, SunColG, SunColB, SunLevel;
extern float AmbLevel;
extern float AmbObLR, AmbObLG, AmbObLB;
extern float AmbObHR, AmbObHG, AmbObHB;
extern float AmbLObj, AmbLTrx;
extern float GrsAmbR, GrsAmbG, GrsAmbB, GrassAmb;
extern float GrsSunR, GrsSunG, GrsSunB, GrassSun;
extern float FogColR, FogColG, FogColB, FogLevel;
extern float SkyCol1R, SkyCol1G, SkyCol1B;
extern float SkyCol2R, SkyCol2G, SkyCol2B;
extern float SkyLevel, SkyRefl;
extern float ColBlend;
extern float Bloom;     // "   Bloom"
extern float SunBloom;  // "     Sun": the sun's part of the bloom
