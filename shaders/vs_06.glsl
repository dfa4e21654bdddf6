// Vertex shader 6: models with pose variants (drivers)
// Constants: as vertex shader 4, and Anim c26 (the weight of the variant in every component).
// Vertex declaration 13: position, normal and texture coordinates of the
// base pose from stream 0, position and normal of one variant from stream 2;
// the vertex lies between the two by the weight.
#include "ec_vertex.glsl"
layout(location = EC_POSITION0) in vec3 inPos;
layout(location = EC_NORMAL0) in vec3 inNormal;
layout(location = EC_TEXCOORD0) in vec2 inUv;
layout(location = EC_POSITION1) in vec3 inPos1;
layout(location = EC_NORMAL1) in vec3 inNormal1;

void main() {
  float w = clamp(vc[26].x, 0.0, 1.0);
  vec4 p = vec4(mix(inPos, inPos1, w), 1.0);
  vec3 world = Mul3(p, 0);
  vec3 normal = normalize(Rot3(mix(inNormal, inNormal1, w), 3) + vec3(0.0, 1e-6, 0.0));
  gl_Position = Mul4(p, 20);
  vColor0 = vec4(1.0);
  vColor1 = TunnelLightOf(normal);
  vTex0 = vec4(inUv, 0.0, 0.0);
  vTex1 = vec4(0.0);
  SceneOutputs(world, normal, vc[24].xyz);
}
