// Pixel shader of rows 42 and 43: skid marks
// Constants: shadow set SelCascade c35, ShadowMats c36..47, ShadowsFlag b1, ShadowMap s7; FogColor c29. Samplers: SpurTex s0.
#define EC_SHADOW_SET 1
#include "ec_pixel.glsl"
uniform sampler2D s0;

void main() {
  vec4 t = texture(s0, vTex0.xy) * vColor0;
  oC0 = Fogged(vec4(t.rgb * (0.5 + 0.5 * ShadowTerm()), t.a));
}
