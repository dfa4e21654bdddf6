// Vertex shader 36: the pooled particles' point sprites (sparks, drops, stones)
// Constants: WorldViewProjMtx c20..23, PointSize c25, RangeFog c31.
// PointSize.x is the view's pixels per world unit at distance 1: a point of
// size s at depth w is s * x / w pixels wide. Points below a pixel are drawn
// one pixel wide with their alpha scaled down to their share of it, never
// below PointSize.y.
#include "ec_vertex.glsl"
layout(location = EC_POSITION0) in vec3 inPos;
layout(location = EC_PSIZE0) in float inSize;
layout(location = EC_COLOR0) in vec4 inColour;

void main() {
  gl_Position = Mul4(vec4(inPos, 1.0), 20);
  float pixels = inSize * vc[25].x / max(gl_Position.w, 1e-3);
  gl_PointSize = clamp(pixels, 1.0, 256.0);
  vColor0 = vec4(inColour.rgb, inColour.a * clamp(pixels, vc[25].y, 1.0));
  vTex0 = vec4(0.0);
  vWorld = vec4(inPos, RangeFogAmount(gl_Position.w));
}
