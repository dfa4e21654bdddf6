// Pixel shader 15: two ground layers with an environment reflection
// (terrain kind 12: wet asphalt, tiles, ice)
// Constants: shadow set SelCascade c35, ShadowMats c36..47, ShadowsFlag b1, ShadowMap s7; light set LightVec c16, SunColor c17, Exposure c20, FogColor c29; TexUVMod1 c12. Samplers: DiffuseTex1 s0, DiffuseTex2 s2, EnvMapTex s9.
// The second layer's alpha says how much of the scenario's environment cube
// the ground mirrors, more at grazing angles.
#include "ec_terrain.glsl"
uniform sampler2D s0;
uniform sampler2D s2;
uniform samplerCube s9;

void main() {
  vec4 first = texture(s0, vTex0.xy);
  vec4 second = texture(s2, SecondLayerUv());
  vec4 ground = TerrainColour(mix(first, second, vColor0.x));
  vec3 e = normalize(vEye.xyz + vec3(0.0, 1e-6, 0.0));
  vec3 n = normalize(vNormal.xyz + vec3(0.0, 1e-6, 0.0));
  float fresnel = 0.2 + 0.8 * pow(1.0 - clamp(dot(n, e), 0.0, 1.0), 5.0);
  vec3 mirrored = texture(s9, reflect(-e, n)).rgb * second.a * fresnel * (1.0 - vWorld.w);
  oC0 = vec4(ground.rgb + mirrored, 1.0);
}
