// Test program: position in pixels, D3DCOLOR vertex colour, one texture coordinate.
#include "test/screen2d.glsl"
layout(location = EC_POSITION0) in vec3 inPos;
layout(location = EC_COLOR0) in vec4 inColour;
layout(location = EC_TEXCOORD0) in vec2 inUv;
out vec4 vColour;
out vec2 vUv;
void main() {
  gl_Position = ProjectScreen(inPos);
  vColour = inColour;
  vUv = inUv;
}
