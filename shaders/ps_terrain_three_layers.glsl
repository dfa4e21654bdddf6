// Pixel shader of rows 5, 6 and 19 to 22: three ground layers (terrain
// kinds 0, 13 to 17)
// Constants: shadow set SelCascade c35, ShadowMats c36..47, ShadowsFlag b1, ShadowMap s7; light set LightVec c16, SunColor c17, Exposure c20, FogColor c29; TexUVMod1 c12. Samplers: DiffuseTex1 s0, DiffuseTex2 s2, DiffuseTex3 s4.
// The second layer covers the first by the vertex's first weight, the third
// covers both by its second weight.
#include "ec_terrain.glsl"
uniform sampler2D s0;
uniform sampler2D s2;
uniform sampler2D s4;

void main() {
  vec4 first = texture(s0, vTex0.xy);
  vec4 second = texture(s2, SecondLayerUv());
  vec4 third = texture(s4, vTex1.xy);
  oC0 = TerrainColour(mix(mix(first, second, vColor0.x), third, vColor0.y));
}
