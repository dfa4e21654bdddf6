// Pixel shader 30: lit vertex colour
// Constants: light set LightVec c16, SunColor c17, Exposure c20, FogColor c29.
#include "ec_pixel.glsl"

void main() {
  vec3 light = SunLight(vNormal.xyz, 1.0) + vec3(0.25);
  oC0 = Fogged(vec4(vColor0.rgb * light, vColor0.a));
}
