// Vertex shader 8: alpha-tested models into the shadow map
// Constants: as vertex shader 7.
// As vertex shader 7, with the texture coordinates for the alpha test of
// pixel shader 27.
#include "ec_vertex.glsl"
layout(location = EC_POSITION0) in vec3 inPos;
layout(location = EC_TEXCOORD0) in vec2 inUv;

void main() {
  vec3 world = ShadowBias(Mul3(vec4(inPos, 1.0), 0));
  gl_Position = Mul4(vec4(world, 1.0), 16);
  vColor0 = vec4(1.0);
  vTex0 = vec4(inUv, inUv);
}
