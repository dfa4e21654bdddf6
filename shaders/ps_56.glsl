// Pixel shader 56: dirt and scratches
// Constants: shadow set SelCascade c35, ShadowMats c36..47, ShadowsFlag b1, ShadowMap s7; LightVec c16, FogColor c29, DirtVals c0. Samplers: ScratchTex_ s0, DirtTex_ s1.
#define EC_SHADOW_SET 1
#include "ec_pixel.glsl"
uniform sampler2D s0;
uniform sampler2D s1;

void main() {
  vec4 scratch = texture(s0, vTex0.xy), dirt = texture(s1, vTex0.zw);
  float a = clamp(scratch.a * pc[0].x + dirt.a * pc[0].y, 0.0, 1.0);
  vec3 c = mix(scratch.rgb, dirt.rgb, pc[0].y) * (0.5 + 0.5 * ShadowTerm());
  oC0 = Fogged(vec4(c, a));
}
