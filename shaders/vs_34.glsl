// Vertex shader 34: projected shadow quads
// Constants: TransMat c20..23, ShadowOffs c37, ShadowMat c38..40, RangeFog c31.
#include "ec_vertex.glsl"
layout(location = EC_POSITION0) in vec3 inPos;
layout(location = EC_COLOR0) in vec4 inColour;
layout(location = EC_TEXCOORD0) in vec2 inUv;

void main() {
  vec4 p = vec4(inPos, 1.0);
  gl_Position = Mul4(p, 20);
  vTex0 = vec4(Mul3(p, 38).xy + vc[37].xy, inUv);
  vColor0 = inColour;
  vWorld = vec4(inPos, RangeFogAmount(gl_Position.w));
}
