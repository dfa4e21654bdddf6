// Vertex shader 14: world-space quads (the start/finish banner)
// Constants: ViewProjMtx c16..19, RangeFog c31.
// Vertex declaration 9: world position, texture coordinates 0 and 1, colour.
#include "ec_vertex.glsl"
layout(location = EC_POSITION0) in vec3 inPos;
layout(location = EC_TEXCOORD0) in vec2 inUv;
layout(location = EC_TEXCOORD1) in vec2 inUv1;
layout(location = EC_COLOR0) in vec4 inColour;

void main() {
  gl_Position = Mul4(vec4(inPos, 1.0), 16);
  vColor0 = inColour;
  vTex0 = vec4(inUv, inUv1);
  vWorld = vec4(inPos, RangeFogAmount(gl_Position.w));
}
