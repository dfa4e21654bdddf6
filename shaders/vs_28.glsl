// Vertex shader 28: scaled sprites in world space
// Constants: ViewProjMtx c16..19, CamZmCam c25, Scale c26, RangeFog c31, ShadowMtx c32..34.
#include "ec_vertex.glsl"
layout(location = EC_POSITION0) in vec3 inPos;
layout(location = EC_COLOR0) in vec4 inColour;
layout(location = EC_TEXCOORD0) in vec2 inUv;

void main() {
  vec3 world = inPos * vc[26].xyz;
  gl_Position = Mul4(vec4(world, 1.0), 16);
  vColor0 = inColour;
  vTex0 = vec4(inUv, inUv);
  vWorld = vec4(world, RangeFogAmount(gl_Position.w));
  vShadow = ShadowSpace(world);
}
