// Vertex shader 32: the particles (camera-facing quads built on the CPU)
// Constants: ViewProjMtx c16..19, RangeFog c31, ShadowMtx c32..34.
// Colour 0 is the particle's colour and fade, colour 1 the channel mask of
// its atlas cell, texture coordinate 1 the corner's normal.
#include "ec_vertex.glsl"
layout(location = EC_POSITION0) in vec3 inPos;
layout(location = EC_COLOR0) in vec4 inColour;
layout(location = EC_COLOR1) in vec4 inMask;
layout(location = EC_TEXCOORD0) in vec2 inUv;
layout(location = EC_TEXCOORD1) in vec3 inNormal;

void main() {
  gl_Position = Mul4(vec4(inPos, 1.0), 16);
  vColor0 = inColour;
  vColor1 = inMask;
  vTex0 = vec4(inUv, 0.0, 0.0);
  vNormal = vec4(inNormal, 0.0);
  vWorld = vec4(inPos, RangeFogAmount(gl_Position.w));
  vShadow = ShadowSpace(inPos);
}
