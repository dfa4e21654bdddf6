// Pixel shader of rows 9 to 12: one ground texture (terrain kinds 1 to 4)
// Constants: shadow set SelCascade c35, ShadowMats c36..47, ShadowsFlag b1, ShadowMap s7; light set LightVec c16, SunColor c17, Exposure c20, FogColor c29. Samplers: DiffuseTex1 s0.
#include "ec_terrain.glsl"
uniform sampler2D s0;

void main() {
  oC0 = TerrainColour(texture(s0, vTex0.xy));
}
