// Vertex shader 25: one-colour geometry
// Constants: WorldViewProjMtx c20..23, Color c27, RangeFog c31.
#include "ec_vertex.glsl"
layout(location = EC_POSITION0) in vec3 inPos;
layout(location = EC_TEXCOORD0) in vec2 inUv;

void main() {
  gl_Position = Mul4(vec4(inPos, 1.0), 20);
  vColor0 = vc[27];
  vTex0 = vec4(inUv, inUv);
  vWorld = vec4(inPos, RangeFogAmount(gl_Position.w));
}
