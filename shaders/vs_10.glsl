// Vertex shader 10: terrain into the shadow map
// Constants: WorldViewProjMtx c20..23 (the cascade's), WorldOffset c25, ShadowDir c36, ShadowMode c38.
// Vertex declaration 4. The world position (moved by the cell's wrap
// offset), pushed on along the light by a shadow-map texel.
#include "ec_vertex.glsl"
layout(location = EC_POSITION0) in vec3 inPos;

void main() {
  vec3 world = ShadowBias(inPos + vc[25].xyz);
  gl_Position = Mul4(vec4(world, 1.0), 20);
  vTex0 = vec4(0.0);
  vColor0 = vec4(1.0);
}
