// Pixel shader 32: clouds
// Constants: shadow set SelCascade c35, ShadowMats c36..47, ShadowsFlag b1, ShadowMap s7; LightVec c16, SunColor c17, Exposure c20. Samplers: WolkTex s0.
#define EC_SHADOW_SET 1
#include "ec_pixel.glsl"
uniform sampler2D s0;

void main() {
  vec4 t = texture(s0, vTex0.xy) * vColor0;
  oC0 = vec4(t.rgb * (pc[17].rgb * ShadowTerm() + vec3(0.5)), t.a);
}
