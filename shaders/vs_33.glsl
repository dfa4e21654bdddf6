// Vertex shader 33: the skid marks (quads on the road, world positions)
// Constants: ViewMtx c6..8, ProjMtx c12..15, RangeFog c31, ShadowMtx c32..34.
#include "ec_vertex.glsl"
layout(location = EC_POSITION0) in vec3 inPos;
layout(location = EC_COLOR0) in vec4 inColour;
layout(location = EC_TEXCOORD0) in vec2 inUv;

void main() {
  vec4 view = vec4(Mul3(vec4(inPos, 1.0), 6), 1.0);
  gl_Position = Mul4(view, 12);
  vColor0 = inColour;
  vTex0 = vec4(inUv, 0.0, 0.0);
  vWorld = vec4(inPos, RangeFogAmount(length(view.xyz)));
  vShadow = ShadowSpace(inPos);
}
