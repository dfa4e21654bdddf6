// Pixel shader 25: water (terrain kind 20)
// Constants: shadow set SelCascade c35, ShadowMats c36..47, ShadowsFlag b1, ShadowMap s7; LightVec c16, SunColor c17, FogColor c29, WaterAnim c14. Samplers: DiffuseTex1 s0 (the bump texture), EnvMapTex s9.
// Two layers of the bump texture drift by the wave phases (WaterAnim.xy) at
// the wave scale (WaterAnim.z); the bent normal mirrors the environment cube
// and the sun. Seen from above the water is clearer, at grazing angles it
// mirrors more and covers more of the ground below.
#define EC_SHADOW_SET 1
#include "ec_pixel.glsl"
uniform sampler2D s0;
uniform samplerCube s9;

void main() {
  float scale = pc[14].z != 0.0 ? pc[14].z : 1.0;
  vec2 uv = vTex0.xy * scale;
  vec2 bump = texture(s0, uv + vec2(pc[14].x, 0.0)).xy + texture(s0, uv * 1.7 + vec2(0.0, pc[14].y)).xy - 1.0;
  vec3 n = normalize(vec3(bump.x, 4.0, bump.y));
  vec3 e = normalize(vEye.xyz + vec3(0.0, 1e-6, 0.0));
  vec3 r = reflect(-e, n);
  float fresnel = 0.1 + 0.9 * pow(1.0 - clamp(dot(n, e), 0.0, 1.0), 4.0);
  vec3 l = normalize(pc[16].xyz + vec3(0.0, 1e-6, 0.0));
  vec3 glint = pc[17].rgb * pow(max(dot(r, l), 0.0), 64.0) * ShadowTerm();
  vec3 c = texture(s9, r).rgb * fresnel + glint;
  oC0 = vec4(mix(c, pc[29].rgb, vWorld.w), mix(0.55, 0.95, fresnel));
}
