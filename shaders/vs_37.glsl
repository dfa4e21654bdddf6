// Vertex shader 37: HUD quads with a mask
// Constants: MatHUD c0..3, MatMask c4..5, MulOffs c6.
#include "ec_vertex.glsl"
layout(location = EC_POSITION0) in vec3 inPos;
layout(location = EC_COLOR0) in vec4 inColour;
layout(location = EC_TEXCOORD0) in vec2 inUv;

void main() {
  vec4 p = vec4(inPos, 1.0);
  gl_Position = Mul4(p, 0);
  vColor0 = inColour * vc[6].x + vc[6].y;
  vTex0 = vec4(inUv, dot(p, vc[4]), dot(p, vc[5]));
}
