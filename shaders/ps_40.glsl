// Pixel shader 40: lit billboards
// Constants: shadow set SelCascade c35, ShadowMats c36..47, ShadowsFlag b1, ShadowMap s7; light set LightVec c16, SunColor c17, Exposure c20, FogColor c29. Samplers: BillBoardTex s0.
#define EC_SHADOW_SET 1
#include "ec_pixel.glsl"
uniform sampler2D s0;

void main() {
  vec4 base = texture(s0, vTex0.xy);
  float shadow = ShadowTerm();
  vec3 light = vColor1.rgb + SunLight(vNormal.xyz, shadow) + vec3(0.25);
  oC0 = Fogged(vec4(base.rgb * light, base.a * vColor0.a));
}
