// Pixel shader of rows 8, 16 and 18: a ground texture with a detail layer
// (terrain kinds 6, 8 and 11)
// Constants: shadow set SelCascade c35, ShadowMats c36..47, ShadowsFlag b1, ShadowMap s7; light set LightVec c16, SunColor c17, Exposure c20, FogColor c29. Samplers: DiffuseTex1 s0, DiffuseTex3 s4.
// The detail texture modulates the ground around its mid grey (x2).
#include "ec_terrain.glsl"
uniform sampler2D s0;
uniform sampler2D s4;

void main() {
  vec4 base = texture(s0, vTex0.xy);
  vec3 detail = texture(s4, vTex1.xy).rgb * 2.0;
  oC0 = TerrainColour(vec4(base.rgb * detail, base.a));
}
