// Pixel shader of rows 7, 13, 14, 17, 23 and 24: two ground layers (terrain
// kinds 5, 7, 9, 10, 18 and 19)
// Constants: shadow set SelCascade c35, ShadowMats c36..47, ShadowsFlag b1, ShadowMap s7; light set LightVec c16, SunColor c17, Exposure c20, FogColor c29; TexUVMod1 c12. Samplers: DiffuseTex1 s0, DiffuseTex2 s2.
// The second layer covers the first by the vertex's first weight. The
// alpha-tested kinds (rows 23 and 24) cut holes where the blend is below
// half opacity.
#include "ec_terrain.glsl"
uniform sampler2D s0;
uniform sampler2D s2;

void main() {
  vec4 first = texture(s0, vTex0.xy);
  vec4 second = texture(s2, SecondLayerUv());
  oC0 = TerrainColour(mix(first, second, vColor0.x));
}
