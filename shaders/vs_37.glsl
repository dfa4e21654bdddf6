// Vertex shader 37: the 2D batch (HUD, texts, overlays, fades)
// Constants: MatHUD c0..3 (2D units to clip space), MatMask c4..5 (2D units
// to mask coordinates), MulOffs c6 (a displacement in pixels to clip space).
// Texture coordinate 1 is that displacement: it keeps the soft fringe of
// vector-font glyphs equally wide on screen at every text size.
#include "ec_vertex.glsl"
layout(location = EC_POSITION0) in vec3 inPos;
layout(location = EC_COLOR0) in vec4 inColour;
layout(location = EC_TEXCOORD0) in vec2 inUv;
layout(location = EC_TEXCOORD1) in vec2 inOffset;

void main() {
  vec4 p = vec4(inPos, 1.0);
  gl_Position = Mul4(p, 0);
  gl_Position.xy += inOffset * vc[6].xy * gl_Position.w;
  vColor0 = inColour;
  vTex0 = vec4(inUv, dot(p, vc[4]), dot(p, vc[5]));
}
