// Vertex shader 17: tree trunks into the shadow map
// Constants: WorldMtx c0..2, WorldMtxRaw c3..5, WorldViewProjMtx c20..23, ViewProjMtx c16..19 (the cascade's), ShadowDir c36, ShadowMtx c32..34, ShadowMode c38.
// Vertex declaration 15. The world position, pushed on along the light by a
// shadow-map texel, through the cascade's view-projection.
#include "ec_vertex.glsl"
layout(location = EC_POSITION0) in vec3 inPos;

void main() {
  vec3 world = ShadowBias(Mul3(vec4(inPos, 1.0), 0));
  gl_Position = Mul4(vec4(world, 1.0), 16);
  vColor0 = vec4(1.0);
  vTex0 = vec4(0.0);
}
