// Vertex shader 15: one-colour objects
// Constants: WorldMtxRaw c3..5, WorldViewProjMtx c20..23, Color c27, RangeFog c31.
#include "ec_vertex.glsl"
layout(location = EC_POSITION0) in vec3 inPos;
layout(location = EC_NORMAL0) in vec3 inNormal;
layout(location = EC_TEXCOORD0) in vec2 inUv;

void main() {
  gl_Position = Mul4(vec4(inPos, 1.0), 20);
  vNormal = vec4(Rot3(inNormal, 3), 0.0);
  vColor0 = vc[27];
  vTex0 = vec4(inUv, inUv);
  vWorld = vec4(inPos, RangeFogAmount(gl_Position.w));
}
