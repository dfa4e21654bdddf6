// Pixel shader 25: water
// Constants: shadow set SelCascade c35, ShadowMats c36..47, ShadowsFlag b1, ShadowMap s7; LightVec c16, SunColor c17, FogColor c29, WaterAnim c14. Samplers: DiffuseTex1 s0 (the bump texture), EnvMapTex s9.
#define EC_SHADOW_SET 1
#include "ec_pixel.glsl"
uniform sampler2D s0;
uniform samplerCube s9;

void main() {
  vec2 bump = texture(s0, vTex0.xy + pc[14].xy).xy + texture(s0, vTex0.xy * 1.7 + pc[14].zw).xy - 1.0;
  vec3 n = normalize(vec3(bump.x, 4.0, bump.y));
  vec3 r = reflect(-normalize(vEye.xyz + vec3(1e-6)), n);
  float shadow = ShadowTerm();
  vec3 c = texture(s9, r).rgb + pc[17].rgb * pow(max(dot(r, normalize(pc[16].xyz + vec3(1e-6))), 0.0), 64.0) * shadow;
  oC0 = vec4(mix(c, pc[29].rgb, vWorld.w), vColor0.a);
}
