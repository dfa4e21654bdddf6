// The GUI's vertex program
// Constants: MatHUD c0..3 (virtual-screen units to clip space), MulOffs c4
// (screen pixels to clip units). Texture coordinate 1 shifts a vertex by
// whole screen pixels: it keeps the soft fringe of vector-font glyphs one
// pixel wide at every text size.
#include "ec_vertex.glsl"
layout(location = EC_POSITION0) in vec3 inPos;
layout(location = EC_COLOR0) in vec4 inColour;
layout(location = EC_TEXCOORD0) in vec2 inUv;
layout(location = EC_TEXCOORD1) in vec2 inOffset;

void main() {
  vec4 p = vec4(inPos, 1.0);
  gl_Position = vec4(dot(p, vc[0]) + inOffset.x * vc[4].x, dot(p, vc[1]) + inOffset.y * vc[4].y, dot(p, vc[2]),
                     dot(p, vc[3]));
  vColor0 = inColour;
  vTex0 = vec4(inUv, 0.0, 0.0);
}
