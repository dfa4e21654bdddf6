// Pixel shader of rows 7, 13, 14, 17, 23 and 24: two diffuse layers
// Constants: shadow set SelCascade c35, ShadowMats c36..47, ShadowsFlag b1, ShadowMap s7; light set LightVec c16, SunColor c17, Exposure c20, FogColor c29; TexUVMod1 c12. Samplers: DiffuseTex1 s0, DiffuseTex2 s2.
#define EC_SHADOW_SET 1
#include "ec_pixel.glsl"
uniform sampler2D s0;
uniform sampler2D s2;

void main() {
  vec4 base = texture(s0, vTex0.xy) * texture(s2, vTex0.zw * pc[12].xy + pc[12].zw) * 2.0;
  float shadow = ShadowTerm();
  vec3 light = vColor1.rgb + SunLight(vNormal.xyz, shadow) + vec3(0.25);
  oC0 = Fogged(vec4(Exposed(base.rgb * light), base.a * vColor0.a));
}
