// Vertex shader of rows 21 and 22: the meshes of impostor trees into the shadow map, one instance per draw (opaque and alpha-tested groups)
// Constants: ViewProjMtx c16..19, ShadowDir c36, ShadowMode c38, InstWorld c64..66.
#include "ec_vertex.glsl"
layout(location = EC_POSITION0) in vec3 inPos;
layout(location = EC_NORMAL0) in vec3 inNormal;
layout(location = EC_TEXCOORD0) in vec2 inUv;

void main() {
  vec4 p = vec4(inPos, 1.0);
  vec3 world = ShadowBias(Mul3(p, 64));
  gl_Position = Mul4(vec4(world, 1.0), 16);
  vTex0 = vec4(inUv, inUv);
  vColor0 = vec4(1.0);
}
