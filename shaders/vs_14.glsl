// Vertex shader 14: world-space geometry
// Constants: ViewProjMtx c16..19, RangeFog c31.
#include "ec_vertex.glsl"
layout(location = EC_POSITION0) in vec3 inPos;
layout(location = EC_COLOR0) in vec4 inColour;
layout(location = EC_TEXCOORD0) in vec2 inUv;

void main() {
  gl_Position = Mul4(vec4(inPos, 1.0), 16);
  vColor0 = inColour;
  vTex0 = vec4(inUv, inUv);
  vWorld = vec4(inPos, RangeFogAmount(gl_Position.w));
}
