// Pixel shader 33: impostor trees
// Constants: light set LightVec c16, SunColor c17, Exposure c20, FogColor c29; Ambient c0. Samplers: TreeTex s0.
#include "ec_pixel.glsl"
uniform sampler2D s0;

void main() {
  vec4 t = texture(s0, vTex0.xy);
  oC0 = Fogged(vec4(t.rgb * (pc[0].rgb + SunLight(vNormal.xyz, 1.0)), t.a * vColor0.a));
}
