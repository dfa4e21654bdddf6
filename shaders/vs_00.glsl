// Vertex shader 0: screen-space vertices with rhw through a pixel matrix
// Constants: MatRHW c12..15.
#include "ec_vertex.glsl"
layout(location = EC_POSITION0) in vec4 inPos;
layout(location = EC_COLOR0) in vec4 inColour;
layout(location = EC_TEXCOORD0) in vec2 inUv;

void main() {
  gl_Position = Mul4(vec4(inPos.xyz, 1.0), 12);
  vColor0 = inColour;
  vTex0 = vec4(inUv, inUv);
}
