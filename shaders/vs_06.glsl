// Vertex shader 6: models with animated texture coordinates
// Constants: as vertex shader 4 and Anim c26.
#include "ec_vertex.glsl"
layout(location = EC_POSITION0) in vec3 inPos;
layout(location = EC_NORMAL0) in vec3 inNormal;
layout(location = EC_TEXCOORD0) in vec2 inUv;
layout(location = EC_TEXCOORD1) in vec2 inUv1;

void main() {
  vec4 p = vec4(inPos, 1.0);
  vec3 world = Mul3(p, 0);
  vec3 normal = Rot3(inNormal, 3);
  gl_Position = Mul4(p, 20);
  vColor0 = vec4(1.0);
  vColor1 = TunnelLightOf(normal);
  vTex0 = vec4(inUv, inUv1);
  SceneOutputs(world, normal, vc[24].xyz);
  vTex0.xy += vc[26].xy;
}
