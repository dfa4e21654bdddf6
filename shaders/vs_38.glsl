// Vertex shader 38: full-screen passes (clip-space position passed through)
// Constants: none.
#include "ec_vertex.glsl"
layout(location = EC_POSITION0) in vec3 inPos;
layout(location = EC_COLOR0) in vec4 inColour;
layout(location = EC_TEXCOORD0) in vec2 inUv;
layout(location = EC_TEXCOORD1) in vec2 inUv1;

void main() {
  gl_Position = vec4(inPos.xy, 0.0, 1.0);
  vColor0 = inColour;
  vTex0 = vec4(inUv, inUv1);
}
