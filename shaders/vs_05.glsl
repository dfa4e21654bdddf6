// Vertex shader 5: the dirt and scratch overlay of car bodies
// Constants: as vertex shader 4.
// Vertex declaration 12: position, normal, the vertex's second texture
// coordinates (as coordinate 0) and, from stream 1, the vertex's damage
// (handed on in vTex1.x).
#include "ec_vertex.glsl"
layout(location = EC_POSITION0) in vec3 inPos;
layout(location = EC_NORMAL0) in vec3 inNormal;
layout(location = EC_TEXCOORD0) in vec2 inUv;
layout(location = EC_TEXCOORD1) in float inDamage;
invariant gl_Position;

void main() {
  vec4 p = vec4(inPos, 1.0);
  vec3 world = Mul3(p, 0);
  vec3 normal = normalize(Rot3(inNormal, 3) + vec3(0.0, 1e-6, 0.0));
  gl_Position = Mul4(p, 20);
  vColor0 = vec4(1.0);
  vColor1 = TunnelLightOf(normal);
  vTex0 = vec4(inUv, inUv);
  vTex1 = vec4(inDamage, 0.0, 0.0, 0.0);
  SceneOutputs(world, normal, vc[24].xyz);
}
