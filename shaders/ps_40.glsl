// Pixel shader 40: road-side sprite clusters
// Constants: shadow set SelCascade c35, ShadowMats c36..47, ShadowsFlag b1, ShadowMap s7; light set LightVec c16, SunColor c17, Exposure c20, FogColor c29. Samplers: BillBoardTex s0.
// Lit by the scenario's ambient colour (vColor1, a display colour) and the
// sun, which neither the cascades nor the scenario's static shadow
// (vColor1.a) may hide; vColor0.a fades the sprite (the alpha test then
// thins it out).
#define EC_SHADOW_SET 1
#include "ec_pixel.glsl"
uniform sampler2D s0;

void main() {
  vec4 base = texture(s0, vTex0.xy);
  float shadow = ShadowTerm() * (1.0 - vColor1.a);
  vec3 ambient = pow(vColor1.rgb, vec3(2.2));
  vec3 light = ambient + SunLight(vNormal.xyz, shadow);
  oC0 = Fogged(vec4(Decoloured(base.rgb) * light, base.a * vColor0.a));
}
