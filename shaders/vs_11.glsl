// Vertex shader 11: terrain into the shadow map (second layout)
// Constants: as vertex shader 10.
#include "ec_vertex.glsl"
layout(location = EC_POSITION0) in vec3 inPos;
layout(location = EC_TEXCOORD0) in vec2 inUv;

void main() {
  vec3 world = ShadowBias(inPos + vc[25].xyz);
  gl_Position = Mul4(vec4(world - vc[25].xyz, 1.0), 20);
  vTex0 = vec4(inUv, inUv);
  vColor0 = vec4(1.0);
}
