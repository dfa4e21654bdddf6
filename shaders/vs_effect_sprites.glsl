// Vertex shader of rows 30 and 31: sprites of the effect buffer (31 the glow sprites)
// Constants: ViewProjMtx c16..19, RangeFog c31.
#include "ec_vertex.glsl"
layout(location = EC_POSITION0) in vec3 inPos;
layout(location = EC_COLOR0) in vec4 inColour;
layout(location = EC_COLOR1) in vec4 inColour1;
layout(location = EC_TEXCOORD0) in vec2 inUv;
layout(location = EC_TEXCOORD1) in vec3 inUv1;

void main() {
  gl_Position = Mul4(vec4(inPos, 1.0), 16);
  vColor0 = inColour;
  vColor1 = inColour1;
  vTex0 = vec4(inUv, inUv1.xy);
  vTex1 = vec4(inUv1, 0.0);
  vWorld = vec4(inPos, RangeFogAmount(gl_Position.w));
}
