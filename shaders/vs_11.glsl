// Vertex shader 11: alpha-tested terrain into the shadow map
// Constants: as vertex shader 10.
// As vertex shader 10, with the first layer's coordinates for the texture
// whose holes cast no shadow.
#include "ec_vertex.glsl"
layout(location = EC_POSITION0) in vec3 inPos;
layout(location = EC_TEXCOORD0) in vec2 inUv;

void main() {
  vec3 world = ShadowBias(inPos + vc[25].xyz);
  gl_Position = Mul4(vec4(world, 1.0), 20);
  vTex0 = vec4(inUv, inUv);
  vColor0 = vec4(1.0);
}
