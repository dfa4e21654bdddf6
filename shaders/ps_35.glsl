// Pixel shader 35: grass and random objects
// Constants: shadow set SelCascade c35, ShadowMats c36..47, ShadowsFlag b1, ShadowMap s7; SunColor c17, Exposure c20, FogColor c29, GrassAmb c10, GrassSun c11. Samplers: RandObjTex s0.
#define EC_SHADOW_SET 1
#include "ec_pixel.glsl"
uniform sampler2D s0;

void main() {
  vec4 t = texture(s0, vTex0.xy) * vColor0;
  vec3 light = pc[10].rgb + pc[11].rgb * pc[17].rgb * ShadowTerm();
  oC0 = Fogged(vec4(t.rgb * light, t.a));
}
