// Vertex shader 26: lit one-colour models
// Constants: WorldMtx c0..2, WorldMtxRaw c3..5, WorldViewProjMtx c20..23, CameraPos c24, Color c27, RangeFog c31.
#include "ec_vertex.glsl"
layout(location = EC_POSITION0) in vec3 inPos;
layout(location = EC_NORMAL0) in vec3 inNormal;
layout(location = EC_TEXCOORD0) in vec2 inUv;

void main() {
  vec4 p = vec4(inPos, 1.0);
  vec3 world = Mul3(p, 0);
  gl_Position = Mul4(p, 20);
  vColor0 = vc[27];
  vTex0 = vec4(inUv, inUv);
  SceneOutputs(world, Rot3(inNormal, 3), vc[24].xyz);
}
